#pragma once
// Letter case of UTF-8 text: of ASCII letters alone, or of the Latin letters
// of Central and Western European languages (Czech included) as each name
// says. Bytes that are not UTF-8 pass through unchanged.
#include <string>
#include <string_view>

namespace varto {

// The text with Latin letters in lower case.
std::string LowerCaseLatin(std::string_view utf8);

// Equal but for the letter case of ASCII letters, as setting names compare.
bool SameTextAscii(std::string_view a, std::string_view b);

// The text with ASCII letters in upper case.
std::string UpperCaseAscii(std::string_view text);

// Equal once both have their Latin letters in lower case.
bool SameTextLatin(std::string_view a, std::string_view b);

}  // namespace varto
