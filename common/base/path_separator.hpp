#pragma once
// The platform's path separator: "\" on Windows; on Linux "/" plays its part.
// Defined by platform/*/path_separator_*.cpp.

namespace varto {

extern const char kPathSeparator;

}  // namespace varto
