#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/secret_readers.hpp"

namespace varto {

// The file a link names is what the service reads, so the link is followed.
std::string OtherReaders(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw std::runtime_error("cannot read the rights of " + path + ": " + std::strerror(errno));
  }
  std::string readers;
  const auto add = [&](const std::string& who) { readers += (readers.empty() ? "" : ", ") + who; };
  // Its owner may give itself the right to read at any time.
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
    add("its owner (user " + std::to_string(status.st_uid) + ")");
  }
  if ((status.st_mode & S_IRGRP) != 0) add("its group (" + std::to_string(status.st_gid) + ")");
  if ((status.st_mode & S_IROTH) != 0) add("every user");
  return readers;
}

}  // namespace varto
