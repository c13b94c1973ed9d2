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

}  // namespace varto::win
