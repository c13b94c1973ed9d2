#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/local_files.hpp"
#include "platform/posix/unique_descriptor.hpp"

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

// O_EXCL also refuses a link planted under the name, even a dangling one.
int OpenNewFile(const std::string& path, mode_t mode = 0666) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Opens an existing file without following a link; O_NONBLOCK keeps a
// planted FIFO from holding up the open, and fstat refuses it afterwards.
int OpenNoFollow(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Why an entry must not be used: a link, anything but a regular file, or a
// file with another name somewhere (a hard link that another account may
// have made to a file it cannot read). Empty when fine.
std::string Refusal(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "it is a link";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_nlink != 1) return "it has " + std::to_string(info.st_nlink) + " links";
  return {};
}

// A log file of another account is refused too: we would append to what it
// controls.
std::string LogFileRefusal(const struct stat& info) {
  std::string refusal = Refusal(info);
  if (refusal.empty() && info.st_uid != geteuid()) refusal = "it belongs to another user";
  return refusal;
}

// The open of an existing name failed: what lies there tells a refusal (the
// open's ELOOP for a link, EISDIR for a folder, EACCES for another account's
// file) from a plain failure.
[[noreturn]] void CannotOpenEntry(const std::string& path,
                                  std::string (*refusalOf)(const struct stat&)) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (const std::string refusal = refusalOf(info); !refusal.empty()) {
      throw RefusedFile(path, refusal);
    }
  }
  throw std::runtime_error("Cannot open file " + path);
}

// What the opened file is; a refusal as RefusedFile.
void RequireUsable(int descriptor, const std::string& path,
                   std::string (*refusalOf)(const struct stat&)) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    throw std::runtime_error("Cannot open file " + path + ": " + SystemErrorText(errno));
  }
  if (const std::string refusal = refusalOf(info); !refusal.empty()) {
    throw RefusedFile(path, refusal);
  }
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

[[noreturn]] void CannotCopy(const std::string& from, const std::string& to, int code) {
  throw std::runtime_error("Cannot copy file " + from + " to " + to + ": " + SystemErrorText(code));
}

// A failed copy leaves nothing behind: the source stays as it was.
[[noreturn]] void AbandonCopy(UniqueDescriptor& copy, const std::string& from,
                              const std::string& to, int code) {
  if (copy.Valid()) copy.Close();
  unlink(to.c_str());
  CannotCopy(from, to, code);
}

}  // namespace

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsHiddenOrSystem(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return start < end && path[start] == '.';
}

void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& take) {
  const UniqueDescriptor file(OpenNoFollow(path, O_RDONLY));
  if (!file.Valid()) CannotOpenEntry(path, Refusal);
  RequireUsable(file.Get(), path, Refusal);
  const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
  for (;;) {
    const ssize_t count = ReadSome(file.Get(), buffer.get(), kFilePieceSize);
    if (count < 0) CannotRead(path, errno);
    if (count == 0) return;
    take(std::string_view(buffer.get(), static_cast<std::size_t>(count)));
  }
}

UniqueFile CreateNewFile(const std::string& path) {
  UniqueDescriptor descriptor(OpenNewFile(path));
  if (!descriptor.Valid()) {
    const int code = errno;
    if (code == EEXIST) return {};
    throw std::runtime_error("Cannot create file " + path + ": " + SystemErrorText(code));
  }
  UniqueFile file(fdopen(descriptor.Get(), "wb"));
  if (!file) {
    const int code = errno;
    descriptor.Reset();
    // Nobody else can hold the name we just created: it goes with the failure.
    unlink(path.c_str());
    throw std::runtime_error("Cannot create file " + path + ": " + SystemErrorText(code));
  }
  descriptor.Release();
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
  if (code == EXDEV) return MoveResult::OtherVolume;
  CannotMove(from, to, code);
}

bool CopyToNewFile(const std::string& from, const std::string& to) {
  const UniqueDescriptor source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.Valid()) CannotCopy(from, to, errno);
  struct stat info {};
  if (fstat(source.Get(), &info) != 0) CannotCopy(from, to, errno);
  // Owner-only until the source's own bits are set below: never wider.
  UniqueDescriptor copy(OpenNewFile(to, 0600));
  if (!copy.Valid()) {
    const int code = errno;
    if (code == EEXIST) return false;
    CannotCopy(from, to, code);
  }
  const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
  for (;;) {
    const ssize_t count = ReadSome(source.Get(), buffer.get(), kFilePieceSize);
    if (count < 0) AbandonCopy(copy, from, to, errno);
    if (count == 0) break;
    if (!WriteAll(copy.Get(), buffer.get(), static_cast<std::size_t>(count))) {
      AbandonCopy(copy, from, to, errno);
    }
  }
  if (fchmod(copy.Get(), info.st_mode & 0777) != 0) AbandonCopy(copy, from, to, errno);
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (futimens(copy.Get(), times) != 0) AbandonCopy(copy, from, to, errno);
  if (fsync(copy.Get()) != 0) AbandonCopy(copy, from, to, errno);
  if (!copy.Close()) AbandonCopy(copy, from, to, errno);
  return true;
}

UniqueFile OpenLogFile(const std::string& path) {
  UniqueDescriptor descriptor;
  bool created = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    descriptor.Reset(OpenNoFollow(path, O_RDWR | O_APPEND));
    const int code = errno;
    if (descriptor.Valid()) break;
    if (code != ENOENT) CannotOpenEntry(path, LogFileRefusal);
    // Missing: made new, unless another process takes the name meanwhile.
    descriptor.Reset(
        open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    created = descriptor.Valid();
    if (created) break;
    if (errno != EEXIST) throw std::runtime_error("Cannot create file " + path);
  }
  if (!descriptor.Valid()) CannotOpenEntry(path, LogFileRefusal);
  // A file made here and now is ours whatever owner the file system gives it.
  RequireUsable(descriptor.Get(), path, created ? Refusal : LogFileRefusal);
  UniqueFile file(fdopen(descriptor.Get(), "a+b"));
  if (!file) throw std::runtime_error("Cannot open file " + path + ": " + SystemErrorText(errno));
  descriptor.Release();
  return file;
}

}  // namespace varto
