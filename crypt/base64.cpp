/*
 * Converts between bytes and padded base64, appending to the caller's string; the returning forms
 * wrap the appending ones. Encoding turns three bytes into four characters and pads what remains.
 * Decoding hands the unpadded groups to DecodeBase64Groups and reads a padded last group here,
 * through a table built at compile time.
 */
#include "crypt/base64.hpp"

#include <array>
#include <cstdint>

#include "crypt/base64_groups.hpp"

namespace varto::crypt {
namespace {

// Real values end at 63, so the top two bits are set only in this marker; one test of several
// values ORed together finds a bad character.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr auto kDecode = MakeDecodeTable();

std::uint8_t Decoded(char c) { return kDecode[static_cast<unsigned char>(c)]; }

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  AppendBase64(bytes, text);
  return text;
}

// Written through a pointer into space made once: cipher texts are large.
void AppendBase64(std::string_view bytes, std::string& out) {
  const std::size_t at = out.size();
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + at;
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    // For example, "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const unsigned group = (unsigned{from[i]} << 16) | (unsigned{from[i + 1]} << 8) | from[i + 2];
    to[0] = kBase64Alphabet[group >> 18];
    to[1] = kBase64Alphabet[(group >> 12) & 0x3FU];
    to[2] = kBase64Alphabet[(group >> 6) & 0x3FU];
    to[3] = kBase64Alphabet[group & 0x3FU];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const unsigned b0 = from[i];
    const unsigned b1 = rest == 2 ? unsigned{from[i + 1]} : 0U;
    to[0] = kBase64Alphabet[b0 >> 2];
    to[1] = kBase64Alphabet[((b0 & 0x03U) << 4) | (b1 >> 4)];
    to[2] = rest == 2 ? kBase64Alphabet[(b1 & 0x0FU) << 2] : '=';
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
  // A text that is not empty has at least 4 characters here, so the index size() - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // Groups without padding first; '=' decodes as invalid among them.
  const std::size_t unpadded = padding == 0 ? text.size() : text.size() - 4;
  const std::size_t at = out.size();
  // Counts three bytes for a padded group too; the surplus is trimmed at the end.
  out.resize(at + text.size() / 4 * 3);
  char* to = out.data() + at;
  if (!DecodeBase64Groups(text.data(), unpadded / 4, to)) {
    out.resize(at);
    return false;
  }
  to += unpadded / 4 * 3;
  if (padding > 0) {
    const std::string_view last = text.substr(unpadded);
    const std::uint8_t a = Decoded(last[0]), b = Decoded(last[1]);
    const std::uint8_t c = padding == 1 ? Decoded(last[2]) : 0;
    const std::uint32_t group =
        (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6);
    // Bits that padding leaves unused must be zero: one text, one reading.
    const std::uint32_t unused = padding == 1 ? 0xFF : 0xFFFF;
    // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, though its first
    // byte is the same. The 0xC0 test also catches '=' in the first two places.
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
