#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/temp_directory.hpp"
#include "common/files/temp_directory_parts.hpp"
#include "platform/posix/unique_descriptor.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// The account "nobody": any owner but ours.
constexpr uid_t kNobody = 65534;

class TempDirectoryTest : public testing::Test {
 protected:
  void SetUp() override { test::SetEnvironmentValue("TMPDIR", base_); }
  void TearDown() override { unsetenv("TMPDIR"); }

  // Follows the current base_, so a test that changes base_ must set TMPDIR again, or the two
  // would disagree.
  std::string Ours() const { return base_ + "/ftpvarto-" + std::to_string(geteuid()); }

  std::string base_ = test::MakeScratchDirectory();
};

std::string OwnId() { return std::to_string(getpid()); }

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// A child that runs until the test ends it.
class LiveChild {
 public:
  LiveChild() : pid_(fork()) {
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~LiveChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  [[nodiscard]] std::string Id() const { return std::to_string(pid_); }

 private:
  pid_t pid_;
};

// The id of a child that has ended and been reaped: no process has it now.
std::string EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return std::to_string(child);
}

TEST_F(TempDirectoryTest, IsCreatedForTheOwnerAlone) {
  // A directory of the process inside the private one, both owner-only.
  EXPECT_EQ(GetTempDirectory(), Ours() + "/" + OwnId() + "/");
  for (const std::string& path : {Ours(), Ours() + "/" + OwnId()}) {
    SCOPED_TRACE(path);
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700U);
  }
}

TEST_F(TempDirectoryTest, ProcessIsAliveTellsARunningProcessFromAnEndedOne) {
  const LiveChild child;
  struct Case {
    std::string name;
    std::uint32_t id;
    bool alive;
  };
  const Case cases[] = {
      {"Ours", CurrentProcessId(), true},
      {"LiveChild", static_cast<std::uint32_t>(std::stoul(child.Id())), true},
      {"AnotherUsers", 1, true},
      {"Ended", static_cast<std::uint32_t>(std::stoul(EndedProcessId())), false},
      // Ids kill() would take for a process group or every process.
      {"Zero", 0, false},
      {"AllOnes", 0xFFFFFFFFU, false},
      {"PastPidT", 0x80000000U, false},
  };
  EXPECT_EQ(CurrentProcessId(), static_cast<std::uint32_t>(getpid()));
  for (const Case& c : cases) EXPECT_EQ(ProcessIsAlive(c.id), c.alive) << c.name;
}

// What a process killed with SIGKILL leaves in the private directory goes
// at the first use in the next process; a live process keeps its folder,
// and what is not named as a process folder is left as it is.
TEST_F(TempDirectoryTest, FoldersOfEndedProcessesGoThoseOfLiveOnesStay) {
  ASSERT_EQ(mkdir(Ours().c_str(), 0700), 0);
  const LiveChild live;
  const std::string ended = EndedProcessId();
  WriteFile(Ours() + "/" + live.Id() + "/staged.xml", "live");
  WriteFile(Ours() + "/" + ended + "/staged.xml", "ended");
  WriteFile(Ours() + "/" + ended + "/inner/deep.txt", "ended");
  WriteFile(Ours() + "/" + OwnId() + "/old.xml", "a process that had our id");
  WriteFile(Ours() + "/0" + ended + "/kept.xml", "not as we name them");
  WriteFile(Ours() + "/orders/kept.xml", "not a process");
  WriteFile(Ours() + "/" + EndedProcessId(), "a file of an ended process");

  std::vector<std::string> notes;
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }),
            Ours() + "/" + OwnId() + "/");
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_FALSE(Exists(Ours() + "/" + ended));
  EXPECT_TRUE(Exists(Ours() + "/" + live.Id() + "/staged.xml"));
  EXPECT_FALSE(Exists(Ours() + "/" + OwnId() + "/old.xml"));
  EXPECT_TRUE(Exists(Ours() + "/0" + ended + "/kept.xml"));
  EXPECT_TRUE(Exists(Ours() + "/orders/kept.xml"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Ours())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{"0" + ended, live.Id(), OwnId(), "orders"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // Only at the first use: a folder left later stays for the next process.
  WriteFile(Ours() + "/" + ended + "/staged.xml", "ended");
  GetTempDirectory();
  EXPECT_TRUE(Exists(Ours() + "/" + ended + "/staged.xml"));
}

// A link where an ended process's folder was, or inside one, is removed as a
// link: what it points to is left whole.
TEST_F(TempDirectoryTest, ALinkAmongTheEndedFoldersIsRemovedNotFollowed) {
  ASSERT_EQ(mkdir(Ours().c_str(), 0700), 0);
  const std::string victim = test::MakeScratchDirectory();
  WriteFile(victim + "/keep.xml", "keep me");
  WriteFile(victim + "/inner/keep.txt", "keep me");
  const std::string asFolder = Ours() + "/" + EndedProcessId();
  ASSERT_EQ(symlink(victim.c_str(), asFolder.c_str()), 0);
  const std::string holder = Ours() + "/" + EndedProcessId();
  ASSERT_EQ(mkdir(holder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(victim.c_str(), (holder + "/staged").c_str()), 0);
  ASSERT_EQ(symlink((victim + "/keep.xml").c_str(), (holder + "/staged.xml").c_str()), 0);
  const std::string own = Ours() + "/" + OwnId();
  ASSERT_EQ(symlink(victim.c_str(), own.c_str()), 0);

  EXPECT_EQ(GetTempDirectory(), own + "/");
  EXPECT_FALSE(Exists(asFolder));
  EXPECT_FALSE(Exists(holder));
  struct stat info {};
  ASSERT_EQ(lstat(own.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "our own name is a real directory again";
  EXPECT_TRUE(Exists(victim + "/keep.xml"));
  EXPECT_TRUE(Exists(victim + "/inner/keep.txt"));
}

// Sets or clears the immutable flag, which even root's unlink obeys. False
// where the file system has no such flag.
bool SetImmutable(const std::string& path, bool on) {
  const UniqueDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  if (!file.Valid() || ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  return ioctl(file.Get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// A folder that does not go is told, once, to the first caller that takes
// notes; the directory of the process is still had.
TEST_F(TempDirectoryTest, AnEndedFolderThatCannotGoIsTold) {
  ASSERT_EQ(mkdir(Ours().c_str(), 0700), 0);
  const std::string ended = Ours() + "/" + EndedProcessId();
  WriteFile(ended + "/stuck.xml", "stuck");
  if (!SetImmutable(ended + "/stuck.xml", true)) GTEST_SKIP() << "no immutable files here";
  const std::string own = GetTempDirectory();
  std::vector<std::string> notes;
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }), own);
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }), own);
  EXPECT_TRUE(SetImmutable(ended + "/stuck.xml", false));
  EXPECT_THAT(notes, ElementsAre("Cannot remove temporary directory " + ended +
                                 " of an ended process: Operation not permitted"));
  EXPECT_TRUE(Exists(ended + "/stuck.xml"));
}

TEST_F(TempDirectoryTest, OpenModeOfOurOwnDirectoryIsClosed) {
  ASSERT_EQ(mkdir(Ours().c_str(), 0777), 0);
  // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022; chmod makes it really
  // open to all.
  ASSERT_EQ(chmod(Ours().c_str(), 0777), 0);
  GetTempDirectory();
  struct stat info {};
  ASSERT_EQ(lstat(Ours().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
}

// Any user may take the name first: the service goes on in a fresh
// directory of its own and says so once.
TEST_F(TempDirectoryTest, ATakenNameGivesAFreshPrivateDirectory) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> squat;
    const char* why;
  };
  const Case cases[] = {
      {"Link",
       [](const std::string& path) {
         ASSERT_EQ(symlink(test::MakeScratchDirectory().c_str(), path.c_str()), 0);
       },
       "it is not a directory"},
      {"File", [](const std::string& path) { std::ofstream(path) << "mine"; },
       "it is not a directory"},
      {"AnotherUsersDirectory",
       [](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
         ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       },
       "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base_ = test::MakeScratchDirectory();
    test::SetEnvironmentValue("TMPDIR", base_);
    c.squat(Ours());
    struct stat squatted {};
    ASSERT_EQ(lstat(Ours().c_str(), &squatted), 0);

    std::vector<std::string> notes;
    const auto note = [&](const std::string& text) { notes.push_back(text); };
    // The process's directory lives in the fresh one.
    const std::string fresh = GetTempDirectory(note);
    EXPECT_THAT(fresh, StartsWith(Ours() + "-"));
    EXPECT_THAT(fresh, EndsWith("/" + OwnId() + "/"));
    const std::string freshPrivate = fresh.substr(0, fresh.size() - OwnId().size() - 2);
    for (const std::string& path : {freshPrivate, fresh}) {
      struct stat info {};
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_uid, geteuid());
      EXPECT_EQ(info.st_mode & 0777, 0700U);
    }
    EXPECT_THAT(notes, ElementsAre("Temporary directory " + Ours() + " cannot be used (" + c.why +
                                   "), using " + freshPrivate + " instead"));
    // The same one for the rest of the process, told no more.
    EXPECT_EQ(GetTempDirectory(note), fresh);
    EXPECT_EQ(GetTempDirectory(), fresh);
    EXPECT_EQ(notes.size(), 1U);
    // The squatter's entry is left as it was.
    struct stat after {};
    ASSERT_EQ(lstat(Ours().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, squatted.st_ino);
    EXPECT_EQ(after.st_uid, squatted.st_uid);
  }
}

// The first call falls back with nobody to tell. The note must be kept, not lost, and reach the
// next caller that passes a callback.
TEST_F(TempDirectoryTest, TheNoteWaitsForTheFirstCallerThatTakesIt) {
  ASSERT_EQ(symlink(test::MakeScratchDirectory().c_str(), Ours().c_str()), 0);
  const std::string fresh = GetTempDirectory();
  std::vector<std::string> notes;
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }), fresh);
  EXPECT_EQ(notes.size(), 1U);
}

// With the base missing, neither the usual directory nor a fresh one can be made, and the one
// error must speak of both.
TEST_F(TempDirectoryTest, NeitherDirectoryToBeHadIsAnError) {
  // A base that is no directory: nothing can be made in it.
  base_ += "/missing";
  test::SetEnvironmentValue("TMPDIR", base_);
  try {
    GetTempDirectory();
    FAIL() << "no directory, yet no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Cannot use temporary directory " + Ours()));
    EXPECT_THAT(error.what(), HasSubstr("nor a new one"));
  }
}

}  // namespace
}  // namespace varto
