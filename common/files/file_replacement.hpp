#pragma once
// New bytes put in place of a file so that a reader never sees half of it,
// and the partial files that a killed process leaves. Each failure throws
// std::runtime_error with a text that names the path.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/files/held_directory.hpp"
#include "common/files/staged_file.hpp"

namespace varto {

// A name of ours beside `target` for its bytes until they are whole:
// "~name.ftpvarto-part", then "~name.N.ftpvarto-part" for attempt N when that
// is taken. It ends in neither .xml nor .txt, so that a program watching the
// directory leaves it alone.
std::string PartialFileName(const std::string& target, int attempt);
inline constexpr int kPartialFileAttempts = 1000;

// Removes the partial files that a process killed before it placed them left
// in `directory`; files of other names stay.
void RemovePartialFiles(const std::string& directory);
void RemovePartialFiles(const HeldDirectory& directory);

// Puts new bytes at `target` so that a reader sees either the old file or the
// whole new one: written under a name of ours in the same directory, written
// through to the disk, then renamed over the target. Until Commit, the file of
// ours goes with the object. "Cannot create file <target>" when the directory
// takes no file or the target is locked; "Cannot write file <target>: ...".
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  // A large file goes to the disk as it comes: a disk that writes through
  // its own cache on each sync would otherwise take it all at once in
  // Commit, while nothing else is done.
  static constexpr std::size_t kSyncStep = 16 << 20;

  std::string target_;
  std::string partial_;
  UniqueFile file_;
  std::size_t sinceSync_ = 0;
};

}  // namespace varto
