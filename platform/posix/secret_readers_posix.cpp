#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/config/secret_readers.hpp"

namespace varto {
namespace {

std::string OwnUserName() {
  passwd user{};
  passwd* me = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &me) == 0 && me != nullptr) {
    return me->pw_name;
  }
  return {};
}

// Whether an account other than the service's and root's has `gid` as its
// primary group: it is a member though the group does not name it.
bool OthersHaveAsPrimaryGroup(gid_t gid, const std::string& self) {
  bool others = false;
  ::setpwent();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  while (!others && ::getpwent_r(&entry, buffer.data(), buffer.size(), &found) == 0 &&
         found != nullptr) {
    others =
        found->pw_gid == gid && found->pw_name != self && std::string(found->pw_name) != "root";
  }
  ::endpwent();
  return others;
}

// The daemon's own group (the package gives the key files to it) or root's
// is for the service alone while no other account is a member, by the
// group's list or as its primary group.
bool GroupOfServiceAlone(gid_t gid) {
  if (gid != 0 && gid != ::getegid()) return false;
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  const std::string self = OwnUserName();
  for (char** member = found->gr_mem; *member != nullptr; ++member) {
    if (*member != self && std::string(*member) != "root") return false;
  }
  return !OthersHaveAsPrimaryGroup(gid, self);
}

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw std::runtime_error("cannot read the rights of " + path + ": " + std::strerror(errno));
  }
  return status;
}

class Others {
 public:
  void Add(const std::string& who) { text_ += (text_.empty() ? "" : ", ") + who; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Its owner may give itself any right at any time.
void AddForeignOwner(Others& others, const struct stat& status, const std::string& prefix) {
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
    others.Add(prefix + "its owner (user " + std::to_string(status.st_uid) + ")");
  }
}

}  // namespace

// The file a link names is what the service reads, so the link is followed;
// its folders are those of the path as written, up to the root. Whoever may
// write a folder may put another file in the secret's place (a sticky
// folder only lets an entry's owner do that, and the owners are checked).
std::string OtherReaders(const std::string& path) {
  const struct stat file = StatusOf(path);
  Others others;
  AddForeignOwner(others, file, "");
  if ((file.st_mode & (S_IRGRP | S_IWGRP)) != 0 && !GroupOfServiceAlone(file.st_gid)) {
    others.Add("its group (" + std::to_string(file.st_gid) +
               ((file.st_mode & S_IRGRP) != 0 ? ")" : ", to write)"));
  }
  if ((file.st_mode & S_IROTH) != 0) {
    others.Add("every user");
  } else if ((file.st_mode & S_IWOTH) != 0) {
    others.Add("every user, to write");
  }
  std::filesystem::path folder = std::filesystem::absolute(path).lexically_normal();
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    const std::string name = folder.string();
    const struct stat status = StatusOf(name);
    const std::string prefix = "the folder " + name + ": ";
    AddForeignOwner(others, status, prefix);
    if ((status.st_mode & S_ISVTX) != 0) continue;
    if ((status.st_mode & S_IWGRP) != 0 && !GroupOfServiceAlone(status.st_gid)) {
      others.Add(prefix + "its group (" + std::to_string(status.st_gid) + ", to write)");
    }
    if ((status.st_mode & S_IWOTH) != 0) others.Add(prefix + "every user, to write");
  }
  return others.Text();
}

}  // namespace varto
