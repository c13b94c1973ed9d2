#include "common/files/archive_move.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/files/file_names.hpp"
#include "common/files/file_replacement.hpp"
#include "common/files/local_files.hpp"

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

// A cleanup after a failure that is already on its way: a partial file it
// leaves is removed at the next run.
void RemoveAfterFailure(const HeldDirectory& directory, const std::string& name) {
  try {
    directory.Remove(name);
  } catch (const std::runtime_error&) {
  }
}

// The copy in the archive folder under a name of ours, whole on the disk.
std::string CopyBesideArchiveName(const HeldDirectory& from, const std::string& name,
                                  const HeldDirectory& archive, const std::string& target) {
  for (int attempt = 0; attempt < kPartialFileAttempts; ++attempt) {
    std::string partial = PartialFileName(target, attempt);
    if (from.CopyToNew(name, archive, partial)) return partial;
  }
  throw std::runtime_error("Cannot copy file " + from.PathOf(name) + " to " +
                           archive.PathOf(target) + ": every name of ours is taken");
}

// The bytes of two open files are the same.
bool SameBytes(std::FILE* one, std::FILE* other) {
  std::vector<char> oneBytes(kFilePieceSize);
  std::vector<char> otherBytes(kFilePieceSize);
  for (;;) {
    const std::size_t got = std::fread(oneBytes.data(), 1, oneBytes.size(), one);
    const std::size_t otherGot = std::fread(otherBytes.data(), 1, otherBytes.size(), other);
    if (got != otherGot || !std::equal(oneBytes.data(), oneBytes.data() + got, otherBytes.data())) {
      return false;
    }
    if (got < oneBytes.size()) return std::ferror(one) == 0 && std::ferror(other) == 0;
  }
}

// A copy keeps its source's modification time, so the same time and bytes
// tell the copy that a run killed before it deleted the source left behind.
// A link planted under an archive name is no copy of ours, and what it
// points to is not read.
bool IsCopyOf(const HeldDirectory& archive, const std::string& copy, const HeldDirectory& from,
              const std::string& name) {
  try {
    const UniqueFile copyFile = archive.OpenFile(copy);
    const UniqueFile sourceFile = from.OpenFile(name);
    const FileStamp copyStamp = StampOfOpenFile(copyFile.get(), archive.PathOf(copy));
    const FileStamp sourceStamp = StampOfOpenFile(sourceFile.get(), from.PathOf(name));
    return copyStamp.size == sourceStamp.size && copyStamp.modified == sourceStamp.modified &&
           SameBytes(copyFile.get(), sourceFile.get());
  } catch (const std::runtime_error&) {
    return false;
  }
}

// On another volume the bytes are copied, and a kill during the copy must not
// leave half a file under an archive name: the copy gets its name only when
// it is whole, and the source goes only then.
std::string CopyIntoArchive(const HeldDirectory& from, const std::string& name,
                            const HeldDirectory& archive) {
  int free = 0;
  while (free <= kMaxNumber && archive.Stamp(NumberedName(name, free))) ++free;
  if (free > 0 && IsCopyOf(archive, NumberedName(name, free - 1), from, name)) {
    from.Remove(name);
    return archive.PathOf(NumberedName(name, free - 1));
  }
  const std::string partial = CopyBesideArchiveName(from, name, archive, NumberedName(name, free));
  for (int number = free; number <= kMaxNumber; ++number) {
    const std::string target = NumberedName(name, number);
    MoveResult result = MoveResult::NameTaken;
    try {
      result = archive.MoveNoReplace(partial, archive, target);
    } catch (const std::runtime_error&) {
      RemoveAfterFailure(archive, partial);
      throw;
    }
    if (result != MoveResult::Moved) continue;
    try {
      from.Remove(name);
    } catch (const std::runtime_error&) {
      // Kept in both places, the file would be sent and archived again.
      RemoveAfterFailure(archive, target);
      throw;
    }
    return archive.PathOf(target);
  }
  RemoveAfterFailure(archive, partial);
  EveryNameTaken(from.PathOf(name), archive.Path());
}

}  // namespace

std::string MoveIntoArchive(const HeldDirectory& from, const std::string& name,
                            const HeldDirectory& archive) {
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::string target = NumberedName(name, number);
    switch (from.MoveNoReplace(name, archive, target)) {
      case MoveResult::Moved:
        return archive.PathOf(target);
      case MoveResult::NameTaken:
        continue;
      case MoveResult::OtherVolume:
        return CopyIntoArchive(from, name, archive);
    }
  }
  EveryNameTaken(from.PathOf(name), archive.Path());
}

}  // namespace varto
