#pragma once
// The system's 8-bit text where our UTF-8 meets the outside: Windows-1250 on
// Windows, UTF-8 on Linux. Defined by platform/*/system_text_*.cpp.
#include <stdexcept>
#include <string>
#include <string_view>

namespace varto {

// The 8-bit text of the log files.
std::string ToLogText(std::string_view utf8);

// File and directory names go to and come from the FTP server in it too: on
// Windows so that names made by and for the older Windows programs meet; on
// Linux as file names there are. A name the wire's text cannot carry: an
// error of that name's entry.
class WireTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name for a command line. Throws WireTextError.
std::string ToWireText(std::string_view utf8);

// A name the server sent (a listing line, a working directory) as UTF-8.
std::string FromWireText(std::string_view wire);

}  // namespace varto
