#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/temp_directory.hpp"

namespace varto {
namespace {

[[noreturn]] void Fail(const std::string& directory, const std::string& reason) {
  throw std::runtime_error("Cannot use temporary directory " + directory + ": " + reason);
}

std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

}  // namespace

std::string GetTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string directory = base != nullptr && *base != '\0' ? base : "/tmp";
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  directory += "/ftpvarto-" + std::to_string(geteuid());
  if (mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    Fail(directory, SystemErrorText(errno));
  }
  // It may have been there before us: it must be our own real directory.
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) Fail(directory, SystemErrorText(errno));
  if (!S_ISDIR(info.st_mode)) Fail(directory, "it is not a directory");
  if (info.st_uid != geteuid()) Fail(directory, "it belongs to another user");
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && chmod(directory.c_str(), S_IRWXU) != 0) {
    Fail(directory, SystemErrorText(errno));
  }
  return directory + "/";
}

}  // namespace varto
