#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/local_files.hpp"

namespace varto {
namespace {

std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

[[noreturn]] void CannotMove(const std::string& from, const std::string& to, int code) {
  throw std::runtime_error("Cannot move file " + from + " to " + to + ": " + SystemErrorText(code));
}

[[noreturn]] void CannotRead(const std::string& path, int code) {
  throw std::runtime_error("Cannot read file " + path + ": " + SystemErrorText(code));
}

// Closes a descriptor when it goes out of scope; Close() reports the error
// that a written file's last close can carry.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  [[nodiscard]] int Get() const { return descriptor_; }
  [[nodiscard]] bool Valid() const { return descriptor_ >= 0; }

  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

// O_EXCL also refuses a link planted under the name, even a dangling one.
int OpenNewFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// read(2), again when a signal interrupted it; -1 with errno on a failure.
ssize_t ReadSome(int descriptor, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(descriptor, buffer, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(descriptor, bytes, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// A failed copy leaves nothing behind: the source stays as it was.
[[noreturn]] void AbandonCopy(Descriptor& copy, const std::string& from, const std::string& to,
                              int code) {
  if (copy.Valid()) copy.Close();
  unlink(to.c_str());
  CannotMove(from, to, code);
}

// rename(2) cannot cross file systems: the bytes are copied into a new file,
// written through to the disk, and only then is the source deleted.
MoveResult CopyAcrossFileSystems(const std::string& from, const std::string& to) {
  const Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.Valid()) CannotMove(from, to, errno);
  Descriptor copy(OpenNewFile(to));
  if (!copy.Valid()) {
    const int code = errno;
    if (code == EEXIST) return MoveResult::NameTaken;
    CannotMove(from, to, code);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t count = ReadSome(source.Get(), buffer, sizeof buffer);
    if (count < 0) AbandonCopy(copy, from, to, errno);
    if (count == 0) break;
    if (!WriteAll(copy.Get(), buffer, static_cast<std::size_t>(count))) {
      AbandonCopy(copy, from, to, errno);
    }
  }
  if (fsync(copy.Get()) != 0) AbandonCopy(copy, from, to, errno);
  if (!copy.Close()) AbandonCopy(copy, from, to, errno);
  // Both kept would move the file twice; the copy goes, the source stays.
  if (unlink(from.c_str()) != 0) AbandonCopy(copy, from, to, errno);
  return MoveResult::Moved;
}

}  // namespace

bool IsHiddenOrSystem(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return start < end && path[start] == '.';
}

void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& take) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) throw std::runtime_error("Cannot open file " + path);
  const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
  for (;;) {
    const ssize_t count = ReadSome(file.Get(), buffer.get(), kFilePieceSize);
    if (count < 0) CannotRead(path, errno);
    if (count == 0) return;
    take(std::string_view(buffer.get(), static_cast<std::size_t>(count)));
  }
}

UniqueFile CreateNewFile(const std::string& path) {
  const int descriptor = OpenNewFile(path);
  if (descriptor < 0) {
    const int code = errno;
    if (code == EEXIST) return {};
    throw std::runtime_error("Cannot create file " + path + ": " + SystemErrorText(code));
  }
  UniqueFile file(fdopen(descriptor, "wb"));
  if (!file) {
    const int code = errno;
    close(descriptor);
    // Nobody else can hold the name we just created: it goes with the failure.
    unlink(path.c_str());
    throw std::runtime_error("Cannot create file " + path + ": " + SystemErrorText(code));
  }
  return file;
}

void SyncFile(std::FILE* file, const std::string& path) {
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
    const std::string reason = SystemErrorText(errno);
    throw std::runtime_error("Cannot write file " + path + ": " + reason);
  }
}

void RenameOverFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const std::string reason = SystemErrorText(errno);
    throw std::runtime_error("Cannot rename file " + from + " to " + to + ": " + reason);
  }
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveResult::Moved;
  }
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {
    // The file system cannot rename without replacing; a hard link cannot
    // replace either, and the source goes only once the link stands.
    if (link(from.c_str(), to.c_str()) == 0) {
      if (unlink(from.c_str()) == 0) return MoveResult::Moved;
      code = errno;
      unlink(to.c_str());
      CannotMove(from, to, code);
    }
    code = errno;
  }
  if (code == EEXIST) return MoveResult::NameTaken;
  if (code == EXDEV) return CopyAcrossFileSystems(from, to);
  CannotMove(from, to, code);
}

}  // namespace varto
