#include "common/base/text_case.hpp"

#include <algorithm>

namespace varto {
namespace {

char32_t LowerCodePoint(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  // Latin Extended-A pairs its letters upper then lower, shifting parity twice.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1U;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1U) != 0 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  return c;
}

// Code points below U+0800, as the two-byte letters stay.
void AppendUtf8(std::string& text, char32_t c) {
  text += static_cast<char>(0xC0 | (c >> 6));
  text += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string LowerCaseLatin(std::string_view utf8) {
  std::string lower;
  lower.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Two-byte sequences hold every letter changed here; an overlong one is
    // not UTF-8 and is kept as it is.
    if ((lead & 0xE0) == 0xC0 && lead >= 0xC2 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const char32_t c = ((lead & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
      AppendUtf8(lower, LowerCodePoint(c));
      i += 2;
    } else {
      lower += lead < 0x80 ? static_cast<char>(LowerCodePoint(lead)) : utf8[i];
      ++i;
    }
  }
  return lower;
}

namespace {

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return ToUpperAscii(x) == ToUpperAscii(y); });
}

std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

bool SameTextLatin(std::string_view a, std::string_view b) {
  return LowerCaseLatin(a) == LowerCaseLatin(b);
}

}  // namespace varto
