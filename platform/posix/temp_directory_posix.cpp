#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/temp_directory_parts.hpp"

namespace varto {
namespace {

std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

}  // namespace

std::string UsualTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. "/var/tmp//" becomes "/var/tmp", while a lone "/" stays.
  std::string directory = base != nullptr && *base != '\0' ? base : "/tmp";
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory + "/ftpvarto-" + std::to_string(geteuid());
}

std::string ClaimPrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return SystemErrorText(errno);
  // It may have been there before us: it must be our own real directory.
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a directory is refused by the next check.
  if (lstat(path.c_str(), &info) != 0) return SystemErrorText(errno);
  if (!S_ISDIR(info.st_mode)) return "it is not a directory";
  if (info.st_uid != geteuid()) return "it belongs to another user";
  // Mode 0755 has group and other bits (0055) and is cut to 0700; 0700 itself needs no chmod.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && chmod(path.c_str(), S_IRWXU) != 0) {
    return SystemErrorText(errno);
  }
  return {};
}

std::string MakeFreshPrivateDirectory(const std::string& usual) {
  // mkdtemp makes it ours with mode 0700 under a name no one held before.
  const std::string pattern = usual + "-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("Cannot create a directory " + pattern + ": " +
                             SystemErrorText(errno));
  }
  return name.data();
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool ProcessIsAlive(std::uint32_t id) {
  // 0 and what pid_t cannot hold would name a group or every process to kill.
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace varto
