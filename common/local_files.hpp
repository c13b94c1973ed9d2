#pragma once
// Local file steps of the transfer cycles that differ between the platforms
// (platform layer). Paths are UTF-8. Every failure throws std::runtime_error
// whose text names the path.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/staged_file.hpp"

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

// Hands the file's bytes to `take` in pieces, in order. Other programs may
// read it meanwhile but not write it; a file held open for writing elsewhere
// is refused. Another account may have planted the name, so it is opened
// without following a link and must be a regular file with one link:
// "Cannot open file <path>"; RefusedFile "Cannot open file <path>: it is a
// link", "...: it is not a regular file", "...: it has <n> links";
// "Cannot read file <path>: <reason>".
void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& take);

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

enum class MoveResult { Moved, NameTaken, OtherVolume };

// Renames a file within its volume, never replacing one: NameTaken leaves
// both files as they were, and so does OtherVolume, when `to` lies on
// another volume (taken or not). "Cannot move file <from> to <to>: <reason>".
MoveResult MoveFileNoReplace(const std::string& from, const std::string& to);

// Copies a file into a new file `to`, never an existing file or a link, with
// the source's modification time and no wider access than the source's,
// written through to the disk. The source is not read through a link. False
// when the name is taken; a failed copy leaves nothing under `to`.
// "Cannot copy file <from> to <to>: <reason>".
bool CopyToNewFile(const std::string& from, const std::string& to);

// Opens a log file to read and append, created (owner and group access at
// most) when missing, never through a link: an existing one must be a
// regular file with one link, owned by the process's account. "Cannot
// create file <path>" when it cannot be made, "Cannot open file <path>"
// when it cannot be opened; RefusedFile "Cannot open file <path>: it is a
// link" (or ": it is not a regular file", ": it has <n> links", ": it
// belongs to another user") when what is there is refused.
UniqueFile OpenLogFile(const std::string& path);

}  // namespace varto
