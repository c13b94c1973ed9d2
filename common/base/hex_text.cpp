/*
 * Spells bytes as hex text, high half first: 0x0A becomes "0a".
 */
#include "common/base/hex_text.hpp"

namespace varto {

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    // Unsigned, since a negative char would index outside the digits.
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 0x0f];
  }
  return text;
}

}  // namespace varto
