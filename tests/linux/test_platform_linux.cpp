/*
 * Linux versions of the test helpers, built on POSIX calls; scratch folders stay until the caller
 * removes them.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "tests/unit/test_platform.hpp"

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

std::string MakeScratchDirectory() {
  std::string pattern = "/tmp/ftpvarto-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern itself becomes the new folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string MakeScratchDirectoryElsewhere() {
  // /dev/shm is a memory file system.
  std::string pattern = "/dev/shm/ftpvarto-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  struct stat here {};
  struct stat there {};
  // Equal st_dev means both lie on one file system; the folder is then removed and the empty
  // result tells the caller there is no second one.
  if (stat("/tmp", &here) != 0 || stat(pattern.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    rmdir(pattern.c_str());
    return {};
  }
  return pattern;
}

std::string HostPath(const std::string& linuxPath) { return linuxPath; }

std::string TestProgramPath() {
  char path[PATH_MAX] = {};
  // readlink writes no terminator, so its returned length bounds the string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

int ConnectionRefusedCode() { return ECONNREFUSED; }

void MarkHidden(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is checked.
  if (path.substr(path.rfind('/') + 1).front() != '.') {
    throw std::logic_error(path + " does not begin with a dot");
  }
}

TrustedTestAuthority::TrustedTestAuthority(const std::map<std::string, std::string>& servers) {
  setenv("SSL_CERT_FILE", servers.at("CA_PEM").c_str(), 1);
}

// An earlier value is not restored.
TrustedTestAuthority::~TrustedTestAuthority() { unsetenv("SSL_CERT_FILE"); }

}  // namespace varto::test
