// The status files on Linux: readable by the service's group whatever the
// umask, written past what another account plants under their names, and
// read without following a link or waiting on a FIFO. The wall clock's
// offset in a zone with summer time.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/base/local_clock.hpp"
#include "common/files/cycle_status.hpp"
#include "common/files/upload_waiting.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using testing::HasSubstr;

// 2027-01-02T20:20:00Z, and a day of July.
constexpr std::chrono::sys_seconds kWinter{seconds{1798921200}};
constexpr std::chrono::sys_seconds kSummer{kWinter + hours(24 * 190)};

class ZoneOfPrague {
 public:
  ZoneOfPrague() {
    if (const char* zone = std::getenv("TZ")) old_ = zone;
    setenv("TZ", "Europe/Prague", 1);
    tzset();
  }
  ~ZoneOfPrague() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneOfPrague(const ZoneOfPrague&) = delete;
  ZoneOfPrague& operator=(const ZoneOfPrague&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(LocalOffsetLinux, WinterAndSummerTimeOfTheZone) {
  const ZoneOfPrague zone;
  EXPECT_EQ(LocalOffset(kWinter), hours(1));
  EXPECT_EQ(LocalOffset(kSummer), hours(2));
  EXPECT_EQ(OffsetTimeIso(LocalOffsetTime(kWinter)), "2027-01-02T21:20:00+01:00");
  EXPECT_EQ(OffsetTimeIso(LocalOffsetTime(kSummer)), "2027-07-11T22:20:00+02:00");
}

class StatusFileLinuxTest : public test::LocalFilesTest {
 protected:
  static CycleStatus Sample() {
    CycleResult cycle{{1, 10, 0},       "UP", {kWinter, hours(1)}, {kWinter + seconds{3}, hours(1)},
                      CycleOutcome::Ok, {}};
    return NextCycleStatus(std::nullopt, cycle, "1.4", 5);
  }

  static mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string ErrorOfRead() const {
    try {
      ReadCycleStatus(stateDir_, "UP");
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    ADD_FAILURE() << "read";
    return {};
  }

  const std::string stateDir_ = PathOf("state");
  const std::string status_ = stateDir_ + "/status-up.json";
};

TEST_F(StatusFileLinuxTest, ReadableByTheGroupWhateverTheUmask) {
  const mode_t old = umask(077);
  WriteCycleStatus(stateDir_, Sample());
  umask(old);
  EXPECT_EQ(Mode(status_), 0640U);
  // A folder made here is the owner's alone; systemd's StateDirectoryMode
  // opens it to the group.
  EXPECT_EQ(Mode(stateDir_), 0700U);
}

// What lies under the temporary name goes as itself; what a link there
// points to is never written.
TEST_F(StatusFileLinuxTest, ALinkUnderTheTemporaryNameIsNotFollowed) {
  std::filesystem::create_directories(stateDir_);
  const std::string victim = PathOf("victim");
  test::WriteBytes(victim, "root's");
  ASSERT_EQ(symlink(victim.c_str(), (status_ + ".new").c_str()), 0);
  WriteCycleStatus(stateDir_, Sample());
  EXPECT_EQ(test::ReadBytes(victim), "root's");
  EXPECT_EQ(ReadCycleStatus(stateDir_, "UP"), Sample());
  EXPECT_FALSE(test::Exists(status_ + ".new"));
}

TEST_F(StatusFileLinuxTest, WhatIsNoPlainFileOfOursIsDamaged) {
  std::filesystem::create_directories(stateDir_);
  const std::string real = PathOf("real.json");
  test::WriteBytes(real, CycleStatusJson(Sample()));
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string why;
  };
  for (const Case& c : {
           Case{"link", [&] { ASSERT_EQ(symlink(real.c_str(), status_.c_str()), 0); },
                "it is a link"},
           Case{"hard link", [&] { ASSERT_EQ(link(real.c_str(), status_.c_str()), 0); },
                "it has 2 links"},
           // Opened without waiting for a writer.
           Case{"FIFO", [&] { ASSERT_EQ(mkfifo(status_.c_str(), 0600), 0); },
                "it is not a regular file"},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(status_);
    c.plant();
    EXPECT_EQ(ErrorOfRead(), "Status file " + status_ + " is damaged: " + c.why);
  }
}

TEST_F(StatusFileLinuxTest, AStateFolderThatIsALinkIsNotRead) {
  std::filesystem::create_directories(PathOf("elsewhere"));
  ASSERT_EQ(symlink(PathOf("elsewhere").c_str(), stateDir_.c_str()), 0);
  EXPECT_THAT(ErrorOfRead(), HasSubstr("Cannot read directory " + stateDir_ + ": it is a link"));
}

// The cycle sends nothing from a linked folder: nothing there waits.
TEST_F(StatusFileLinuxTest, ALinkedSourceFolderHoldsNothingWaiting) {
  const std::string root = PathOf("up");
  std::filesystem::create_directories(root + "/Orders");
  std::filesystem::create_directories(PathOf("root-files"));
  test::WriteBytes(root + "/Orders/a.xml", "<a/>");
  test::WriteBytes(PathOf("root-files") + "/b.xml", "<b/>");
  ASSERT_EQ(symlink(PathOf("root-files").c_str(), (root + "/Evil").c_str()), 0);
  EXPECT_EQ(CountWaitingUploads(root).files, 1U);
}

}  // namespace
}  // namespace varto
