#pragma once
// A folder that another account may rename or swap for a link while the
// service works in it (platform layer). It is opened once without following
// a link and held: every step on its files goes through that handle, so a
// folder swapped after it was checked leads nowhere. Paths and names are
// UTF-8; names are single path components. Every failure throws
// std::runtime_error whose text names the path.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files/staged_file.hpp"

namespace varto {

// What tells one state of a file from another: its identity on its volume,
// its size and its modification time.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;

  bool operator==(const FileStamp&) const = default;
};

enum class MoveResult { Moved, NameTaken, OtherVolume };

// Told, as the text of one log line, why a guard could not be used; the
// step goes on without it.
using GuardNote = std::function<void(const std::string&)>;

class HeldDirectory {
 public:
  // "Cannot read directory <path>: it is a link" for a link, junction or
  // other reparse point; ": it is not a directory"; ": <reason>".
  static HeldDirectory Open(const std::string& path);

  // The subfolder `name` of `parent`, created owner and group access at most
  // when missing. `parent` is taken as given; the subfolder is neither
  // created nor opened through a link: "Cannot use directory <path>: it is
  // a link". "Cannot create directory <path>: <reason>".
  static HeldDirectory OpenOrCreate(const std::string& parent, const std::string& name);

  HeldDirectory(HeldDirectory&&) noexcept;
  HeldDirectory& operator=(HeldDirectory&&) noexcept;
  ~HeldDirectory();

  const std::string& Path() const { return path_; }
  // The path of an entry, for messages.
  std::string PathOf(const std::string& name) const;

  // The names of its entries, "." and ".." left out, in the order the
  // system gives them. "Cannot read directory <path>: <reason>".
  std::vector<std::string> Names() const;

  // The entry itself, never what a link points to; nullopt when there is
  // none.
  std::optional<FileStamp> Stamp(const std::string& name) const;

  // Opens a file for reading. Another account may have planted the name: no
  // link is followed and it must be a regular file with one link, found in
  // this very folder. A file another program holds open for writing is
  // refused; where the system cannot tell, `note` hears why once a call and
  // the open goes on. "Cannot open file <path>", "...: it is a link", "...:
  // it is not a regular file", "...: it has <n> links", "...: it is open
  // for writing elsewhere (<reason>)", "...: it lies outside <folder>".
  UniqueFile OpenFile(const std::string& name, const GuardNote& note = {}) const;

  // Renames a file into `to` within its volume, never replacing one:
  // NameTaken leaves both files as they were, and so does OtherVolume.
  // "Cannot move file <from> to <to>: <reason>".
  MoveResult MoveNoReplace(const std::string& name, const HeldDirectory& to,
                           const std::string& toName) const;

  // Copies a file into a new file of `to`, never an existing file or a
  // link, with the source's modification time and no wider access than the
  // source's, written through to the disk. False when the name is taken; a
  // failed copy leaves nothing under the name. "Cannot copy file <from> to
  // <to>: <reason>".
  bool CopyToNew(const std::string& name, const HeldDirectory& to, const std::string& toName) const;

  // Deletes the entry (a link itself, never what it points to). False when
  // there was none; "Cannot delete file <path>: <reason>" when it stays.
  bool Remove(const std::string& name) const;

  struct Handle;  // the platform's own

 private:
  HeldDirectory(std::string path, std::unique_ptr<Handle> handle);

  std::string path_;
  std::unique_ptr<Handle> handle_;
};

// The stamp of an open file, as HeldDirectory::Stamp gives it for its name.
FileStamp StampOfOpenFile(std::FILE* file, const std::string& path);

}  // namespace varto
