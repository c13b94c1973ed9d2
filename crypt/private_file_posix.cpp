/*
 * One exclusive open makes the file, and the descriptor then takes the bytes until Close. The
 * constructor throws when it gets no valid descriptor, so Write works on an open one as long as
 * Close has not been called. Failures leave through Fail, which reads errno, so no other system
 * call may come between the failing call and it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "crypt/private_file.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto::crypt {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

struct PrivateFile::Handle {
  UniqueDescriptor descriptor;
};

PrivateFile::PrivateFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
  // 0600 from the start, whatever the umask: never wider, not even for a moment.
  handle_->descriptor.Reset(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!handle_->descriptor.Valid()) Fail("create", path);
}

// Defined here, where Handle is complete: unique_ptr needs that to delete it.
PrivateFile::~PrivateFile() = default;

void PrivateFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // One write may take only part of the bytes: with 4 of 10 taken, the next round offers the
    // other 6.
    const ssize_t written = ::write(handle_->descriptor.Get(), bytes.data(), bytes.size());
    // A signal came before any byte was taken: the same bytes are offered again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail("write", path_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PrivateFile::Close() {
  if (!handle_->descriptor.Close()) Fail("write", path_);
}

}  // namespace varto::crypt
