#pragma once
// Defined by common/temp_directory.cpp over the platform's parts
// (temp_directory_parts.hpp).
#include <functional>
#include <string>

namespace varto {

// Told, as the text of one log line, that another directory than the usual
// one is used and why.
using TempDirectoryNote = std::function<void(const std::string&)>;

// The system's temporary directory plus a private subdirectory of ours,
// created with owner-only access; always ends in the separator. When that
// name is taken by someone else (a link, a file, another owner's directory),
// a fresh directory with a random name beside it is made with the same access
// and used for the rest of the process. The first call that passes a `note`
// after that is told once. Throws std::runtime_error only when neither
// directory can be had.
std::string GetTempDirectory(const TempDirectoryNote& note = {});

}  // namespace varto
