/*
 * Passes log text through as UTF-8, byte for byte.
 */
#include "common/base/log_text.hpp"

namespace varto {

std::string ToLogText(std::string_view utf8) { return std::string(utf8); }

}  // namespace varto
