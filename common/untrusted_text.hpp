#pragma once
// Text that came from a server or from files others write, made safe to
// show: it may hold any bytes, broken UTF-8 and terminal control sequences.
#include <string>
#include <string_view>

namespace varto {

// For a terminal or a text file: valid UTF-8 kept; control characters (C0,
// DEL, C1) and bytes that are not UTF-8 become "?".
std::string PrintableText(std::string_view text);

// A JSON string literal, quotes included: quote, backslash and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace varto
