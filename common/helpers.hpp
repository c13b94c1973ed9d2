#pragma once
// Small helpers shared by the programs. Paths use the platform's separator:
// "\" on Windows; on Linux "/" plays its part.
#include <string>
#include <string_view>

namespace varto {

// Defined by the platform layer.
extern const char kPathSeparator;

// The text without one trailing path separator (only one goes).
std::string StripTrailingBackslash(std::string_view text);

// The directory part of a path, up to and including its last separator.
std::string ExtractFilePath(std::string_view path);

// The last element of a path with "/" or "\" separators, or "/"; one trailing
// separator is dropped first.
std::string GetLastPathElement(std::string_view path);

// Platform parts follow.

// The file's version as "major.minor", or "" for a missing path, a directory
// or a file that carries no version of ours.
std::string GetFileVersionStr(const std::string& path);

// Handles the calling thread's queued window messages, 500 ms each, and
// returns once the queue is empty (at once when it is). A quit request met on
// the way is put back for the thread's message loop. No-op on Linux.
void ProcessPendingMessages();

// The system's temporary directory plus a private subdirectory of ours,
// created with owner-only access and refused when it is not ours (a link, or
// another owner's); always ends in the separator. Throws std::runtime_error.
std::string GetTempDirectory();

}  // namespace varto
