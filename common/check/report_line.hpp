#pragma once
// One line of a check's text report: "  Label:      value", the values in
// one column.
#include <string>
#include <string_view>

#include "common/base/untrusted_text.hpp"

namespace varto {

// A label may name a folder that others can name: it is defused as the
// value is.
inline void ReportLine(std::string& out, std::string_view rawLabel, std::string_view value) {
  constexpr std::size_t kColumn = 20;
  const std::string label = PrintableText(rawLabel);
  out += "  ";
  out += label;
  out += ':';
  out.append(label.size() + 1 < kColumn ? kColumn - label.size() - 1 : 1, ' ');
  out += PrintableText(value);
  out += '\n';
}

}  // namespace varto
