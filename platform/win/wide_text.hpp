#pragma once
// UTF-8 inside, UTF-16 at the Win32 boundary; and the 8-bit code page of the
// log files and the users' texts.
#include <string>
#include <string_view>

namespace varto::win {

std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);

// Converts to a Windows code page (1250 for the Czech texts).
std::string ToCodePage(std::string_view utf8, unsigned codePage);
// The same, false when a character has no place in the code page (or the
// text is not UTF-8) rather than putting a stand-in there.
bool ToCodePageExactly(std::string_view utf8, unsigned codePage, std::string& text);
std::string FromCodePage(std::string_view text, unsigned codePage);

}  // namespace varto::win
