/*
 * Opens a staged file to read or write, refusing a link as the last path component, and returns it
 * as an owned C stream.
 */
#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "common/files/staged_file.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {

UniqueFile OpenStagedFile(const std::string& path, StagedAccess access) {
  const bool write = access == StagedAccess::Write;
  const int flags = O_NOFOLLOW | O_CLOEXEC | (write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
  // A new file gets mode 0600 less the umask; an existing one keeps its mode.
  UniqueDescriptor descriptor(open(path.c_str(), flags, 0600));
  if (!descriptor.Valid()) {
    // Saved first: building the message may change errno.
    const int code = errno;
    throw std::runtime_error("Cannot open file " + path + ": " +
                             (code == ELOOP
                                  ? std::string("it is a link")
                                  : std::error_code(code, std::generic_category()).message()));
  }
  UniqueFile file(fdopen(descriptor.Get(), write ? "wb" : "rb"));
  if (!file) throw std::runtime_error("Cannot open file " + path);
  // The stream owns the descriptor from here; two owners would close it twice.
  descriptor.Release();
  return file;
}

}  // namespace varto
