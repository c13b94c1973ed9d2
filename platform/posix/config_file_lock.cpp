#include "platform/posix/config_file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/config/config_key.hpp"

namespace varto {
namespace {

// /proc/locks has a line a lock: bounded, a machine with very many locks
// gives no pid rather than a long read.
constexpr std::size_t kMaxLockLines = 100000;
constexpr std::size_t kMaxLockLine = 256;

std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

template <typename Number>
bool ParseWhole(std::string_view text, Number& value, int base = 10) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return !text.empty() && error == std::errc() && stop == end;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t stop = line.find_first_of(" \t", start);
    if (stop == std::string_view::npos) stop = line.size();
    words.push_back(line.substr(start, stop - start));
    at = stop;
  }
  return words;
}

// Where a line's lock lies against the file asked for.
enum class Match { None, Inode, Exact };

// "MAJ:MIN:INODE", the numbers of the device in hexadecimal.
Match MatchFile(std::string_view text, dev_t device, ino_t inode) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return Match::None;
  unsigned int majorNumber = 0;
  unsigned int minorNumber = 0;
  unsigned long long inodeNumber = 0;
  if (!ParseWhole(text.substr(0, first), majorNumber, 16) ||
      !ParseWhole(text.substr(first + 1, second - first - 1), minorNumber, 16) ||
      !ParseWhole(text.substr(second + 1), inodeNumber) || inodeNumber != inode) {
    return Match::None;
  }
  return majorNumber == major(device) && minorNumber == minor(device) ? Match::Exact : Match::Inode;
}

struct Holder {
  long pid = 0;
  Match match = Match::None;
};

// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has
// "->" after the number and holds nothing.
Holder HolderOnLine(std::string_view line, dev_t device, ino_t inode) {
  const std::vector<std::string_view> words = Words(line);
  if (words.size() < 6 || words[1] != "FLOCK") return {};
  long pid = 0;
  if (!ParseWhole(words[4], pid) || pid <= 0) return {};
  return {pid, MatchFile(words[5], device, inode)};
}

}  // namespace

std::string CannotOpenConfigFile(const std::string& path, int code) {
  return "Cannot open config file " + path + ": " + SystemErrorText(code);
}

std::optional<long> FlockHolder(std::istream& locks, dev_t device, ino_t inode) {
  // btrfs subvolumes and overlayfs show the lock on another device number
  // than stat gives: a lone lock on the inode's number is then taken, as the
  // held file's lock is in the table.
  std::optional<long> byInode;
  int inodeMatches = 0;
  char line[kMaxLockLine + 1];
  for (std::size_t count = 0; count < kMaxLockLines; ++count) {
    locks.getline(line, sizeof line);
    if (locks.bad() || (locks.eof() && locks.gcount() == 0)) break;
    if (locks.fail()) {
      // Longer than any line the kernel writes: not one of them.
      locks.clear();
      locks.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    const Holder holder = HolderOnLine(line, device, inode);
    if (holder.match == Match::Exact) return holder.pid;
    if (holder.match == Match::Inode) {
      byInode = holder.pid;
      ++inodeMatches;
    }
  }
  if (inodeMatches == 1) return byInode;
  return std::nullopt;
}

UniqueDescriptor LockConfigFile(const std::string& path) {
  // Read-only is enough for flock; no wait on a FIFO named as the file.
  UniqueDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) throw SettingsError(CannotOpenConfigFile(path, errno));
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) throw SettingsError(CannotOpenConfigFile(path, errno));
  if (S_ISDIR(info.st_mode)) throw SettingsError(CannotOpenConfigFile(path, EISDIR));
  if (!S_ISREG(info.st_mode)) {
    throw SettingsError("Cannot open config file " + path + ": it is not a regular file");
  }
  if (flock(file.Get(), LOCK_EX | LOCK_NB) == 0) return file;
  const int code = errno;
  if (code != EWOULDBLOCK) {
    throw SettingsError("Cannot lock config file " + path + ": " + SystemErrorText(code));
  }
  std::ifstream locks("/proc/locks");
  const std::optional<long> holder = FlockHolder(locks, info.st_dev, info.st_ino);
  throw ConfigFileInUse("Config file " + path + " is in use by another ftpvarto-service" +
                        (holder ? " (pid " + std::to_string(*holder) + ")" : std::string()) +
                        "; this one ends");
}

}  // namespace varto
