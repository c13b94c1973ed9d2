/*
 * Hands text back as an unchanged copy: logs and wire use UTF-8 here.
 */
#include "common/base/system_text.hpp"

namespace varto {

std::string ToLogText(std::string_view utf8) { return std::string(utf8); }

std::string ToWireText(std::string_view utf8) { return std::string(utf8); }

std::string FromWireText(std::string_view wire) { return std::string(wire); }

}  // namespace varto
