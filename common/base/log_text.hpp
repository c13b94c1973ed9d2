#pragma once
// Defined by platform/*/log_text_*.cpp.
#include <string>
#include <string_view>

namespace varto {

// The 8-bit text of the log files: Windows-1250 on Windows, UTF-8 on Linux.
std::string ToLogText(std::string_view utf8);

}  // namespace varto
