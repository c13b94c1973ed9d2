#pragma once
// Local file steps that both transfer cycles take. Each failure throws
// std::runtime_error with a text that names the path.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/files/held_directory.hpp"
#include "common/files/staged_file.hpp"

namespace varto {

// From the name's last dot, when no path separator or ":" follows it; empty
// when there is none.
std::string FileExtension(std::string_view name);

// True for the extensions the service carries, whatever their letter case.
bool IsXmlExtension(std::string_view name);
bool IsTxtExtension(std::string_view name);

// Text with blanks and control characters at both ends removed.
std::string_view TrimBlanks(std::string_view text);

// A name that stands for a file of the directory it is joined to: no path
// separator of either platform, no drive colon, no control character (NUL,
// CR, LF, ESC ...), not "." or "..", at most kMaxFileNameBytes long, and one
// the local file system stores as that very file (IsStorableFileName).
inline constexpr std::size_t kMaxFileNameBytes = 255;
bool IsPlainFileName(std::string_view name);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Deletes a file when one is there; false when none was or it stays.
bool DeleteLocalFile(const std::string& path);

// "Cannot create directory <path>: <reason>"
void CreateDirectories(const std::string& path);

// Writes all bytes: "Cannot write file <path>: <reason>".
void WriteBytes(std::FILE* file, std::string_view bytes, const std::string& path);

// Closes the file, reporting a failure of the last writes.
void CloseFile(UniqueFile file, const std::string& path);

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
