#include "crypt/base64.hpp"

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

std::uint8_t Decoded(char c) { return kDecode[static_cast<unsigned char>(c)]; }

// For each position in a group of four, the character's six bits already
// placed in the three bytes (first byte lowest), or kBadGroup: a group is
// four lookups and an OR. Cipher texts are hundreds of megabytes.
constexpr std::uint32_t kBadGroup = 0x01000000;
using GroupTable = std::array<std::uint32_t, 256>;

constexpr GroupTable MakeGroupTable(int position) {
  GroupTable table{};
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint32_t v = kDecode[c];
    if (v == kInvalid) {
      table[c] = kBadGroup;
    } else if (position == 0) {
      table[c] = v << 2;
    } else if (position == 1) {
      table[c] = (v >> 4) | ((v & 0x0F) << 12);
    } else if (position == 2) {
      table[c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
    } else {
      table[c] = v << 16;
    }
  }
  return table;
}
constexpr GroupTable kGroup0 = MakeGroupTable(0);
constexpr GroupTable kGroup1 = MakeGroupTable(1);
constexpr GroupTable kGroup2 = MakeGroupTable(2);
constexpr GroupTable kGroup3 = MakeGroupTable(3);

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  AppendBase64(bytes, text);
  return text;
}

// Written through a pointer into space made once: cipher texts are large.
void AppendBase64(std::string_view bytes, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + at;
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const unsigned group = (unsigned{from[i]} << 16) | (unsigned{from[i + 1]} << 8) | from[i + 2];
    to[0] = kAlphabet[group >> 18];
    to[1] = kAlphabet[(group >> 12) & 0x3FU];
    to[2] = kAlphabet[(group >> 6) & 0x3FU];
    to[3] = kAlphabet[group & 0x3FU];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const unsigned b0 = from[i];
    const unsigned b1 = rest == 2 ? unsigned{from[i + 1]} : 0U;
    to[0] = kAlphabet[b0 >> 2];
    to[1] = kAlphabet[((b0 & 0x03U) << 4) | (b1 >> 4)];
    to[2] = rest == 2 ? kAlphabet[(b1 & 0x0FU) << 2] : '=';
    to[3] = '=';
  }
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string bytes;
  if (!AppendBase64Decoded(text, bytes)) return std::nullopt;
  return bytes;
}

bool AppendBase64Decoded(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // Groups without padding first; '=' decodes as invalid among them.
  const std::size_t unpadded = padding == 0 ? text.size() : text.size() - 4;
  const std::size_t at = out.size();
  out.resize(at + text.size() / 4 * 3);
  char* to = out.data() + at;
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < unpadded; i += 4, to += 3) {
    const std::uint32_t group =
        kGroup0[from[i]] | kGroup1[from[i + 1]] | kGroup2[from[i + 2]] | kGroup3[from[i + 3]];
    bad |= group;
    to[0] = static_cast<char>(group & 0xFF);
    to[1] = static_cast<char>((group >> 8) & 0xFF);
    to[2] = static_cast<char>((group >> 16) & 0xFF);
  }
  if ((bad & kBadGroup) != 0) {
    out.resize(at);
    return false;
  }
  if (padding > 0) {
    const std::string_view last = text.substr(unpadded);
    const std::uint8_t a = Decoded(last[0]), b = Decoded(last[1]);
    const std::uint8_t c = padding == 1 ? Decoded(last[2]) : 0;
    const std::uint32_t group =
        (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6);
    // Bits that padding leaves unused must be zero: one text, one reading.
    const std::uint32_t unused = padding == 1 ? 0xFF : 0xFFFF;
    if (((a | b | c) & 0xC0) != 0 || (group & unused) != 0) {
      out.resize(at);
      return false;
    }
    to[0] = static_cast<char>(group >> 16);
    if (padding == 1) to[1] = static_cast<char>((group >> 8) & 0xFF);
    to += 3 - padding;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

}  // namespace varto::crypt
