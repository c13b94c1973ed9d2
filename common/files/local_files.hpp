#pragma once
// Local file steps of the transfer cycles that differ between the platforms
// (platform layer). Paths are UTF-8. Every failure throws std::runtime_error
// whose text names the path.
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/files/staged_file.hpp"

namespace varto {

// A name refused rather than opened, because another account may have
// planted what is there: "Cannot open file <path>: <reason>". Other open
// failures (a missing directory, a disk error) are plain runtime_errors.
class RefusedFile : public std::runtime_error {
 public:
  RefusedFile(const std::string& path, const std::string& reason)
      : std::runtime_error("Cannot open file " + path + ": " + reason) {}
};

// A hidden or system entry (Windows attributes); on Linux a name that begins
// with a dot.
bool IsHiddenOrSystem(const std::string& path);

// Bytes of a file handed over at most this many at a time.
inline constexpr std::size_t kFilePieceSize = 1 << 20;

// A symbolic link, junction or other reparse point: the entry itself, never
// what it points to. False when there is no entry.
bool IsLink(const std::string& path);

// Creates a new file for writing, owner access as the directory gives it;
// never opens an existing file or a link. Empty when the name is taken;
// "Cannot create file <path>: <reason>" for any other failure.
UniqueFile CreateNewFile(const std::string& path);

// Writes the buffers of `file` through to the disk before it is closed.
// "Cannot write file <path>: <reason>".
void SyncFile(std::FILE* file, const std::string& path);

// Renames `from` over `to`, replacing a file there in one step.
// "Cannot rename file <from> to <to>: <reason>".
void RenameOverFile(const std::string& from, const std::string& to);

// Opens a log file to read and append, created (owner and group access at
// most) when missing, never through a link: an existing one must be a
// regular file with one link, owned by the process's account. "Cannot
// create file <path>" when it cannot be made, "Cannot open file <path>"
// when it cannot be opened; RefusedFile "Cannot open file <path>: it is a
// link" (or ": it is not a regular file", ": it has <n> links", ": it
// belongs to another user") when what is there is refused.
UniqueFile OpenLogFile(const std::string& path);

}  // namespace varto
