#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/files/watched_state_file.hpp"
#include "platform/posix/file_refusal.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {

UniqueFile CreateWatchedStateFile(const std::string& path) {
  const auto fail = [&](int code) {
    throw std::runtime_error("Cannot create file " + path + ": " + posix::SystemErrorText(code));
  };
  if (unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno);
  // O_EXCL: a name planted after the unlink is refused, not followed.
  UniqueDescriptor descriptor(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
  if (!descriptor.Valid()) fail(errno);
  // The umask may have taken the group's read right.
  if (fchmod(descriptor.Get(), 0640) != 0) fail(errno);
  UniqueFile file(fdopen(descriptor.Get(), "wb"));
  if (!file) fail(errno);
  descriptor.Release();
  return file;
}

}  // namespace varto
