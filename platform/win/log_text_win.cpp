/*
 * Converts UTF-8 text to Windows code page 1250 for logging.
 */
#include "common/base/log_text.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

std::string ToLogText(std::string_view utf8) { return win::ToCodePage(utf8, 1250); }

}  // namespace varto
