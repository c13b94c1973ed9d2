#pragma once
// Defined by platform/*/file_version_*.cpp.
#include <string>

namespace varto {

// The file's version as "major.minor", or "" for a missing path, a directory
// or a file that carries no version of ours.
std::string GetFileVersionStr(const std::string& path);

}  // namespace varto
