#pragma once
// Letter case of UTF-8 text beyond ASCII: the Latin letters of Central and
// Western European languages (Czech included). Bytes that are not UTF-8
// pass through unchanged.
#include <string>
#include <string_view>

namespace varto {

std::string LowerCase(std::string_view utf8);

// Equal but for the letter case of ASCII letters, as setting names compare.
bool SameText(std::string_view a, std::string_view b);

// The text with ASCII letters in upper case.
std::string UpperCase(std::string_view text);

// Equal once both are in lower case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace varto
