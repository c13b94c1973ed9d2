#include "common/archive_move.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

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

// On another volume the bytes are copied, and a kill during the copy must not
// leave half a file under an archive name: the copy gets its name only when
// it is whole, and the source goes only then.
std::string CopyIntoArchive(const std::string& source, const std::string& directory,
                            const std::string& name, int firstNumber) {
  const std::string partial =
      CopyBesideArchiveName(source, directory + kPathSeparator + NumberedName(name, firstNumber));
  for (int number = firstNumber; number <= kMaxNumber; ++number) {
    std::string target = directory + kPathSeparator + NumberedName(name, number);
    MoveResult result = MoveResult::NameTaken;
    try {
      result = MoveFileNoReplace(partial, target);
    } catch (const std::runtime_error&) {
      DeleteLocalFile(partial);
      throw;
    }
    if (result != MoveResult::Moved) continue;
    std::error_code error;
    std::filesystem::remove(Utf8Path(source), error);
    if (error) {
      // Kept in both places, the file would be sent and archived again.
      DeleteLocalFile(target);
      std::string message = "Cannot move file ";
      message.append(source).append(" to ").append(target).append(": ").append(error.message());
      throw std::runtime_error(message);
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
        return CopyIntoArchive(source, directory, name, number);
    }
  }
  EveryNameTaken(source, directory);
}

}  // namespace varto
