#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/files/local_files.hpp"
#include "platform/posix/file_refusal.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {
namespace {

using posix::Refusal;
using posix::SystemErrorText;

// O_EXCL also refuses a link planted under the name, even a dangling one.
int OpenNewFile(const std::string& path, mode_t mode = 0666) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Opens an existing file without following a link; O_NONBLOCK keeps a
// planted FIFO from holding up the open, and fstat refuses it afterwards.
int OpenNoFollow(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
