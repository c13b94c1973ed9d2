#include "common/archive_move.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/cycle_files.hpp"
#include "common/local_files.hpp"
#include "common/path_separator.hpp"
#include "common/utf8_path.hpp"

namespace varto {
namespace {

constexpr int kMaxNumber = 9999;

// "a.xml", "a (1).xml", "a (2).xml", ...
std::string NumberedName(const std::string& name, int number) {
  if (number == 0) return name;
  const std::string extension = FileExtension(name);
  return name.substr(0, name.size() - extension.size()) + " (" + std::to_string(number) + ")" +
         extension;
}

[[noreturn]] void EveryNameTaken(const std::string& source, const std::string& directory) {
  throw std::runtime_error("Cannot move file " + source + " into " + directory +
                           ": every archive name is taken");
}

// The copy in the archive folder under a name of ours, whole on the disk.
std::string CopyBesideArchiveName(const std::string& source, const std::string& target) {
  for (int attempt = 0; attempt < kPartialFileAttempts; ++attempt) {
    std::string partial = PartialFileName(target, attempt);
    if (CopyToNewFile(source, partial)) return partial;
  }
  throw std::runtime_error("Cannot copy file " + source + " to " + target +
                           ": every name of ours is taken");
}

// A copy keeps its source's modification time, so the same time and bytes
// tell the copy that a run killed before it deleted the source left behind.
bool IsCopyOf(const std::string& copy, const std::string& source) {
  // A link planted under an archive name is no copy of ours, and what it
  // points to is not read.
  if (IsLink(copy)) return false;
  std::error_code error;
  const std::filesystem::path copyPath = Utf8Path(copy);
  const std::filesystem::path sourcePath = Utf8Path(source);
  if (std::filesystem::file_size(copyPath, error) !=
          std::filesystem::file_size(sourcePath, error) ||
      std::filesystem::last_write_time(copyPath, error) !=
          std::filesystem::last_write_time(sourcePath, error) ||
      error) {
    return false;
  }
  std::ifstream copyFile(copyPath, std::ios::binary);
  std::ifstream sourceFile(sourcePath, std::ios::binary);
  std::vector<char> copyBytes(kFilePieceSize);
  std::vector<char> sourceBytes(kFilePieceSize);
  while (copyFile && sourceFile) {
    copyFile.read(copyBytes.data(), static_cast<std::streamsize>(copyBytes.size()));
    sourceFile.read(sourceBytes.data(), static_cast<std::streamsize>(sourceBytes.size()));
    if (copyFile.gcount() != sourceFile.gcount() ||
        !std::equal(copyBytes.begin(), copyBytes.begin() + copyFile.gcount(),
                    sourceBytes.begin())) {
      return false;
    }
  }
  return copyFile.eof() && sourceFile.eof();
}

void DeleteSource(const std::string& source, const std::string& target) {
  std::error_code error;
  std::filesystem::remove(Utf8Path(source), error);
  if (error) {
    std::string message = "Cannot move file ";
    message.append(source).append(" to ").append(target).append(": ").append(error.message());
    throw std::runtime_error(message);
  }
}

// On another volume the bytes are copied, and a kill during the copy must not
// leave half a file under an archive name: the copy gets its name only when
// it is whole, and the source goes only then.
std::string CopyIntoArchive(const std::string& source, const std::string& directory,
                            const std::string& name) {
  const auto archived = [&](int number) {
    return directory + kPathSeparator + NumberedName(name, number);
  };
  int free = 0;
  while (free <= kMaxNumber && FileExists(archived(free))) ++free;
  if (free > 0 && IsCopyOf(archived(free - 1), source)) {
    DeleteSource(source, archived(free - 1));
    return archived(free - 1);
  }
  const std::string partial = CopyBesideArchiveName(source, archived(free));
  for (int number = free; number <= kMaxNumber; ++number) {
    std::string target = archived(number);
    MoveResult result = MoveResult::NameTaken;
    try {
      result = MoveFileNoReplace(partial, target);
    } catch (const std::runtime_error&) {
      DeleteLocalFile(partial);
      throw;
    }
    if (result != MoveResult::Moved) continue;
    try {
      DeleteSource(source, target);
    } catch (const std::runtime_error&) {
      // Kept in both places, the file would be sent and archived again.
      DeleteLocalFile(target);
      throw;
    }
    return target;
  }
  DeleteLocalFile(partial);
  EveryNameTaken(source, directory);
}

}  // namespace

std::string MoveIntoArchive(const std::string& source, const std::string& directory,
                            const std::string& name) {
  for (int number = 0; number <= kMaxNumber; ++number) {
    std::string target = directory + kPathSeparator + NumberedName(name, number);
    switch (MoveFileNoReplace(source, target)) {
      case MoveResult::Moved:
        return target;
      case MoveResult::NameTaken:
        continue;
      case MoveResult::OtherVolume:
        return CopyIntoArchive(source, directory, name);
    }
  }
  EveryNameTaken(source, directory);
}

}  // namespace varto
