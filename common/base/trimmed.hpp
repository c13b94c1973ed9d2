#pragma once
// The one trim of the tree; each caller says what counts as a blank.
#include <string_view>

namespace varto {

// Space and tab: the blanks inside a server's reply line.
inline constexpr std::string_view kSpaceAndTab = " \t";

// Every byte up to the space: control characters too (a name from a listing).
inline constexpr std::string_view kBlanksAndControls{
    "\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F ",
    33};

// The text without the characters of `blanks` at either end.
std::string_view Trimmed(std::string_view text, std::string_view blanks);

}  // namespace varto
