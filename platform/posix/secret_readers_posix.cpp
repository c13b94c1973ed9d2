#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/secret_readers.hpp"

namespace varto {
namespace {

// The daemon's own group (the package gives the key files to it) or root's
// reads for the service alone while it names no other member.
bool GroupOfServiceAlone(gid_t gid) {
  if (gid != 0 && gid != ::getegid()) return false;
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  std::string self;
  passwd user{};
  passwd* me = nullptr;
  std::vector<char> userBuffer(16384);
  if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) == 0 &&
      me != nullptr) {
    self = me->pw_name;
  }
  for (char** member = found->gr_mem; *member != nullptr; ++member) {
    if (*member != self && std::string(*member) != "root") return false;
  }
  return true;
}

}  // namespace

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
  if ((status.st_mode & S_IRGRP) != 0 && !GroupOfServiceAlone(status.st_gid))
    add("its group (" + std::to_string(status.st_gid) + ")");
  if ((status.st_mode & S_IROTH) != 0) add("every user");
  return readers;
}

}  // namespace varto
