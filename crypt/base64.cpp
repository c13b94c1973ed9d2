#include "base64.hpp"

#include <array>
#include <cstdint>

namespace varto::crypt {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned b2 = static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 0x03U) << 4) | (b1 >> 4)];
    text += kAlphabet[((b1 & 0x0FU) << 2) | (b2 >> 6)];
    text += kAlphabet[b2 & 0x3FU];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) : 0U;
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 0x03U) << 4) | (b1 >> 4)];
    text += rest == 2 ? kAlphabet[(b1 & 0x0FU) << 2] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::uint8_t value = 0;
      if (c == '=') {
        if (!last || j < 4 - padding) return std::nullopt;
      } else {
        value = kDecode[static_cast<unsigned char>(c)];
        if (value == kInvalid) return std::nullopt;
      }
      group = (group << 6) | value;
    }
    // Bits that padding leaves unused must be zero: one text, one reading.
    if (last &&
        ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))) {
      return std::nullopt;
    }
    bytes += static_cast<char>((group >> 16) & 0xFF);
    if (!last || padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (!last || padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

}  // namespace varto::crypt
