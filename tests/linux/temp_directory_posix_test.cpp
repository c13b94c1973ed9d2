/*
 * Checks how GetTempDirectory settles on a directory below TMPDIR: the usual name carries the
 * effective user id, and a fresh name beginning with it is used when that one is taken. The choice
 * and its note outlive a single call within the process, so the tests work in new base directories
 * to stay independent of each other. Giving an entry to another account with chown needs root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/temp_directory.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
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

TEST_F(TempDirectoryTest, IsCreatedForTheOwnerAlone) {
  EXPECT_EQ(GetTempDirectory(), Ours() + "/");
  struct stat info {};
  // lstat does not follow a link, so a link at the name could not pass for the directory.
  ASSERT_EQ(lstat(Ours().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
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
  // One way of occupying the usual name, and the reason the note must then give.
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
    // A new base for each case gives a new usual name, so the substitute remembered from the case
    // before does not answer for this one.
    base_ = test::MakeScratchDirectory();
    test::SetEnvironmentValue("TMPDIR", base_);
    c.squat(Ours());
    struct stat squatted {};
    // Taken before the call, as the state to compare with afterwards; for the link case it
    // describes the link, not its target.
    ASSERT_EQ(lstat(Ours().c_str(), &squatted), 0);

    std::vector<std::string> notes;
    const auto note = [&](const std::string& text) { notes.push_back(text); };
    const std::string fresh = GetTempDirectory(note);
    EXPECT_THAT(fresh, StartsWith(Ours() + "-"));
    EXPECT_EQ(fresh.back(), '/');
    struct stat info {};
    ASSERT_EQ(lstat(fresh.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // The returned path ends in a slash and the note's does not, so the last character is cut:
    // "/b/ftpvarto-0-x/" is told as "/b/ftpvarto-0-x".
    EXPECT_THAT(notes, ElementsAre("Temporary directory " + Ours() + " cannot be used (" + c.why +
                                   "), using " + fresh.substr(0, fresh.size() - 1) + " instead"));
    // The same one for the rest of the process, told no more.
    EXPECT_EQ(GetTempDirectory(note), fresh);
    EXPECT_EQ(GetTempDirectory(), fresh);
    EXPECT_EQ(notes.size(), 1U);
    // The squatter's entry is left as it was.
    struct stat after {};
    ASSERT_EQ(lstat(Ours().c_str(), &after), 0);
    // The same inode and owner show that the entry was neither replaced nor taken over.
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
