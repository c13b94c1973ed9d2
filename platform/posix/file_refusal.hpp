#pragma once
// Why a file opened under a name another account may have planted must not
// be used; shared by the posix file steps.
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace varto::posix {

inline std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// Why an entry must not be used: a link, anything but a regular file, or a
// file with another name somewhere (a hard link that another account may
// have made to a file it cannot read). Empty when fine.
inline std::string Refusal(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "it is a link";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_nlink != 1) return "it has " + std::to_string(info.st_nlink) + " links";
  return {};
}

// The same for an open of a name: the open's ELOOP for a link. Empty when
// fine, and when the open failed for another reason.
inline std::string OpenRefusal(int descriptor, int openError) {
  if (descriptor < 0) return openError == ELOOP ? "it is a link" : std::string();
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return SystemErrorText(errno);
  return Refusal(info);
}

// "Cannot open file <path>", with the reason of a refusal.
[[noreturn]] inline void CannotOpen(const std::string& path, const std::string& refusal) {
  throw std::runtime_error("Cannot open file " + path + (refusal.empty() ? "" : ": " + refusal));
}

}  // namespace varto::posix
