#pragma once
// File and directory names as the FTP server sees them: the system's 8-bit
// text (Windows-1250) on Windows, so that names made by and for the older
// Windows programs meet; UTF-8 on Linux, as file names there are.
// Defined by the platform layer.
#include <stdexcept>
#include <string>
#include <string_view>

namespace varto {

// A name the wire's text cannot carry: an error of that name's entry.
class WireTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name for a command line. Throws WireTextError.
std::string ToWireText(std::string_view utf8);

// A name the server sent (a listing line, a working directory) as UTF-8.
std::string FromWireText(std::string_view wire);

}  // namespace varto
