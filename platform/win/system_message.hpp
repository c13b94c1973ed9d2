#pragma once
// The system's texts of Win32 error codes.
#include <optional>
#include <string>

namespace varto::win {

// The system's text of an error code, without the line end and the closing
// full stop; none when the system has no text for it (Wine has none for the
// SEC_E codes).
std::optional<std::string> SystemMessage(unsigned long code);
// The same, or "error N".
std::string SystemErrorText(unsigned long code);

}  // namespace varto::win
