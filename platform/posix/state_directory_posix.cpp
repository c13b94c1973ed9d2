/*
 * Names the default state folder and prepares one: it is created for its owner alone or taken as
 * found, then refused unless it is a directory of this user or root that group and others cannot
 * write to.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "common/files/state_directory.hpp"

namespace varto {
namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw std::runtime_error("Cannot use state folder " + path + ": " + why);
}

}  // namespace

// The units' StateDirectory.
std::string DefaultStateDirectory() { return "/var/lib/ftpvarto"; }

void PrepareStateDirectory(const std::string& path) {
  // EEXIST is let through because the checks below judge old and new folders alike.
  if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    Refuse(path, std::error_code(errno, std::generic_category()).message());
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test.
  if (lstat(path.c_str(), &info) != 0) {
    Refuse(path, std::error_code(errno, std::generic_category()).message());
  }
  if (!S_ISDIR(info.st_mode)) Refuse(path, "it is not a directory");
  if (info.st_uid != geteuid() && info.st_uid != 0) Refuse(path, "it belongs to another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) Refuse(path, "others can write to it");
}

}  // namespace varto
