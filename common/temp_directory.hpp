#pragma once
// Defined by platform/*/temp_directory_*.cpp.
#include <string>

namespace varto {

// The system's temporary directory plus a private subdirectory of ours,
// created with owner-only access and refused when it is not ours (a link, or
// another owner's); always ends in the separator. Throws std::runtime_error.
std::string GetTempDirectory();

}  // namespace varto
