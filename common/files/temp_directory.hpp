#pragma once
// Defined by common/files/temp_directory.cpp over the platform's parts
// (temp_directory_parts.hpp).
#include <functional>
#include <string>

namespace varto {

// Told, as the text of one log line, that another directory than the usual
// one is used and why.
using TempDirectoryNote = std::function<void(const std::string&)>;

// The directory of this process inside a private directory of ours: the
// system's temporary directory plus our name, created with owner-only
// access, and in it a directory named by the process id, the same; always
// ends in the separator. Staged copies there keep their own names without
// meeting those of another process of ours. When the private name is taken
// by someone else (a link, a file, another owner's directory), a fresh
// directory with a random name beside it is made with the same access and
// used for the rest of the process.
// On the first call for a private directory, the directories in it of
// processes that no longer run are removed, links in them as links, never
// followed; one named by our own id is from such a process and goes too.
// What the caller should be told (the fresh directory, a folder that could
// not be removed) goes to the first call that passes a `note`, once. Throws
// std::runtime_error when no directory can be had.
std::string GetTempDirectory(const TempDirectoryNote& note = {});

}  // namespace varto
