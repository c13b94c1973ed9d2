#pragma once
// Text as lines: a line ends at CR LF, CR or LF, and a NUL byte ends the text.
#include <string>
#include <string_view>
#include <vector>

namespace varto {

std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF, the last one included.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace varto
