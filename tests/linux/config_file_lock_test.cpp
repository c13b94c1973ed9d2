/*
 * Checks the lock that keeps a second service off a config file in use. LockConfigFile returns a
 * descriptor that holds the lock for as long as it is open, and throws when the file is already
 * locked or cannot be opened. FlockHolder is tested apart from it, on lock tables given as text
 * with an invented device and inode, so those tests take no real lock.
 */
#include "platform/posix/config_file_lock.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "common/config/config_key.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

std::string WriteConfig() {
  const std::string path = test::MakeScratchDirectory() + "/ftpvarto.conf";
  std::ofstream(path) << "LogDirUp=/var/log\n";
  return path;
}

// Turns the outcome into text, so a call that does not throw shows up as an ordinary mismatch
// against "no error".
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// A second open of the file is a lock of its own: within one process the
// second run's refusal can be shown, with this process as the holder.
TEST(ConfigFileLock, ASecondLockIsRefusedWithTheHoldersPid) {
  const std::string path = WriteConfig();
  UniqueDescriptor held = LockConfigFile(path);
  ASSERT_TRUE(held.Valid());
  try {
    LockConfigFile(path);
    FAIL() << "locked twice";
  } catch (const ConfigFileInUse& error) {
    EXPECT_EQ(std::string(error.what()), "Config file " + path +
                                             " is in use by another ftpvarto-service (pid " +
                                             std::to_string(getpid()) + "); this one ends");
  }
  // Only an exclusive lock is taken: flock of the shell's tools sees it.
  const UniqueDescriptor other(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A shared lock is refused only while someone holds an exclusive one. LOCK_NB matters: the
  // holder is this same process, so a waiting call would never return.
  EXPECT_NE(flock(other.Get(), LOCK_SH | LOCK_NB), 0);
  // The descriptor in other stays open but its flock failed, so it holds nothing that could block
  // the next LockConfigFile.
  held.Reset();
  EXPECT_TRUE(LockConfigFile(path).Valid()) << "the lock outlived its descriptor";
}

TEST(ConfigFileLock, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  const std::string directory = test::MakeScratchDirectory();
  const std::string fifo = directory + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {directory + "/none.conf",
       "Cannot open config file " + directory + "/none.conf: No such file or directory"},
      {directory, "Cannot open config file " + directory + ": Is a directory"},
      {fifo, "Cannot open config file " + fifo + ": it is not a regular file"},
      {fifo + "/x", "Cannot open config file " + fifo + "/x: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] {
                try {
                  LockConfigFile(c.path);
                } catch (const SettingsError& error) {
                  // The prefix puts the exception's type into the compared text; another type
                  // would arrive without it and fail the comparison.
                  throw std::runtime_error(std::string("SettingsError: ") + error.what());
                }
              }),
              "SettingsError: " + c.error);
  }
}

// /proc/locks as the kernel writes it, and lines it does not write.
TEST(ConfigFileLock, TheHolderIsFoundInTheLockTable) {
  // The table writes the device as hexadecimal major:minor and the inode in decimal, so this pair
  // appears as fd:01:1234567.
  const dev_t device = makedev(0xfd, 0x01);
  const ino_t inode = 1234567;
  struct Case {
    const char* name;
    std::string table;
    std::optional<long> holder;
  };
  // Carries no entry number, so that a case can place it anywhere in its table.
  const std::string ours = "FLOCK  ADVISORY  WRITE 4321 fd:01:1234567 0 EOF\n";
  // A FLOCK entry with the right device and inode wins: in AfterOthers pid 99 matches by inode
  // alone and 4321 is still the answer. Without an exact match the inode is enough only if one
  // entry has it. Entries marked "->" are waiting and hold nothing, and pid 0 names nobody. An
  // overlong line is dropped whole, even when its beginning would match.
  const Case cases[] = {
      {"Ours", "1: " + ours, 4321},
      {"AfterOthers",
       "1: POSIX  ADVISORY  WRITE 77 fd:01:1234567 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 88 fd:01:1234568 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 99 fd:02:1234567 0 EOF\n"
       "4: OFDLCK ADVISORY  READ  -1 fd:01:1234567 0 EOF\n"
       "5: " +
           ours,
       4321},
      // btrfs, overlayfs: the table's device is not stat's.
      {"OnlyTheInodeOnce", "1: FLOCK  ADVISORY  WRITE 99 00:2a:1234567 0 EOF\n", 99},
      {"OnlyTheInodeTwice",
       "1: FLOCK  ADVISORY  WRITE 99 00:2a:1234567 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 98 00:2b:1234567 0 EOF\n",
       std::nullopt},
      {"SharedHolder", "1: FLOCK  ADVISORY  READ 55 fd:01:1234567 0 EOF\n", 55},
      {"WaiterOnly", "1: -> FLOCK  ADVISORY  WRITE 66 fd:01:1234567 0 EOF\n", std::nullopt},
      {"NoLastLineEnd", "1: FLOCK  ADVISORY  WRITE 4321 fd:01:1234567 0 EOF", 4321},
      {"PidOfAnotherNamespace", "1: FLOCK  ADVISORY  WRITE 0 fd:01:1234567 0 EOF\n", std::nullopt},
      {"Empty", "", std::nullopt},
      {"Garbage", "junk\n\n1:\n1: FLOCK\n1: FLOCK ADVISORY WRITE x fd:01:1234567\n", std::nullopt},
      {"BadNumbers",
       "1: FLOCK ADVISORY WRITE 12 fd:01:\n"
       "2: FLOCK ADVISORY WRITE 13 fd:01:1234567x\n"
       "3: FLOCK ADVISORY WRITE 14 fd01:1234567\n"
       "4: FLOCK ADVISORY WRITE 15 :01:1234567\n"
       "5: FLOCK ADVISORY WRITE 99999999999999999999999 fd:01:1234567\n",
       std::nullopt},
      {"OverlongLineFirst", "1: " + std::string(100000, 'x') + "\n2: " + ours, 4321},
      {"OverlongLast", "1: FLOCK ADVISORY WRITE 1 fd:01:1234567 " + std::string(100000, 'x'),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream table(c.table);
    EXPECT_EQ(FlockHolder(table, device, inode), c.holder);
  }
}

TEST(ConfigFileLock, TheLockTableIsReadOnlyThatFar) {
  std::string table;
  // Each line is 40 bytes, so the matching entry comes after 4000000 bytes. Expecting nullopt
  // shows that the scan stops before reaching it.
  for (int line = 0; line < 100000; ++line) table += "1: POSIX ADVISORY WRITE 2 fd:01:3 0 EOF\n";
  table += "2: FLOCK ADVISORY WRITE 4321 fd:01:1234567 0 EOF\n";
  std::istringstream locks(table);
  EXPECT_EQ(FlockHolder(locks, makedev(0xfd, 0x01), 1234567), std::nullopt);
}

}  // namespace
}  // namespace varto
