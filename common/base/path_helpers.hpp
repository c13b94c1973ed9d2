#pragma once
// Path texts taken apart with the platform's separator, which
// platform/*/path_helpers_*.cpp define.
#include <string>
#include <string_view>

namespace varto {

// "\" on Windows; on Linux "/" plays its part.
extern const char kPathSeparator;

// The text without one trailing path separator (only one goes).
std::string StripTrailingBackslash(std::string_view text);

// The directory part of a path, up to and including its last separator.
std::string ExtractFilePath(std::string_view path);

// The last element of a path with "/" or "\" separators, or "/"; one trailing
// separator is dropped first.
std::string GetLastPathElement(std::string_view path);

}  // namespace varto
