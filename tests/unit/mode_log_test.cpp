/*
 * Writes lines through ModeLogs into a real scratch directory and checks the names and exact bytes
 * of the files that result. The clock stands still unless a case moves it, which makes file names
 * and line prefixes predictable. Cases change the settings and the clock after logs has been built
 * and expect the next write to follow, so ModeLogs has to work on the live objects and not on
 * copies.
 */
#include "common/mode_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/log_text.hpp"
#include "common/path_separator.hpp"
#include "common/setting_names.hpp"
#include "common/utf8_path.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Returns the same time until a case changes now. The start value, 5 March 2024 07:09:02, appears
// as 20240305_070902 in file names.
class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return now; }
  LocalTime now{2024, 3, 5, 7, 9, 2};
};

class ModeLogTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return directory_ + kPathSeparator + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Utf8Path(Path(name)), std::ios::binary) << bytes;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream file(Utf8Path(Path(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // The order of directory_iterator is unspecified, so the names are sorted before ElementsAre
  // compares them in order.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(directory_))) {
      names.push_back(Utf8Text(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Gives both modes the same directory and limit. It assigns to the Settings object that logs was
  // built with, so it takes effect without a new ModeLogs.
  void UseLimit(const std::string& limit) {
    settings = {"LogDirUp=" + directory_, "LogSizeUp=" + limit, "LogDirDown=" + directory_,
                "LogSizeDown=" + limit};
  }

  // The order of these members matters: settings is built from directory_, and logs takes settings
  // and clock, so it must be declared after both.
  const std::string directory_ = test::MakeScratchDirectory();
  Settings settings = {"LogDirUp=" + directory_, "LogSizeUp=1000", "LogDirDown=" + directory_,
                       "LogSizeDown=1000"};
  FixedClock clock;
  ModeLogs logs{settings, clock};
};

// 28 characters: ten of date, two spaces, eight of time and eight spaces.
constexpr char kLinePrefix[] = "05.03.2024  07:09:02        ";

TEST_F(ModeLogTest, FirstLineBeginsAFileNamedWithModeAndTime) {
  logs.WriteLog("Start", kModeDown);
  EXPECT_EQ(logs.CurrentLogDown(), Path("FTPVartoDOWN_20240305_070902.log"));
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"), kLinePrefix + std::string("Start\r\n"));
}

// The lower-case file of 20240101 must win over the one of 20231231 even though new files are
// named in another case. The DOWN file has a later date but belongs to the other mode and must not
// be picked.
TEST_F(ModeLogTest, NewestFileBelowTheLimitIsReusedAndAppendedTo) {
  WriteFile("FTPVartoUP_20231231_235959.log", "old\r\n");
  WriteFile("ftpvartoup_20240101_080000.log", "0123456789");  // no line end
  WriteFile("FTPVartoDOWN_20250101_080000.log", "other mode\r\n");
  logs.WriteLog("", kModeUp);
  logs.WriteLog("druhý", kModeUp);
  EXPECT_EQ(logs.CurrentLogUp(), Path("ftpvartoup_20240101_080000.log"));
  // The ten bytes without a line end get one before the first new line, and the empty message
  // still writes a full prefix.
  EXPECT_EQ(ReadFile("ftpvartoup_20240101_080000.log"),
            "0123456789\r\n" + std::string(kLinePrefix) + "\r\n" + kLinePrefix +
                ToLogText("druhý") + "\r\n");
  EXPECT_EQ(FileNames().size(), 3U);
}

TEST_F(ModeLogTest, NewestFileAtTheLimitStartsANewOne) {
  // 998 bytes and the line end make exactly 1000, so a file that equals the limit already counts
  // as full.
  WriteFile("FTPVartoUP_20240101_080000.log", std::string(998, 'x') + "\r\n");
  logs.WriteLog("nový", kModeUp);
  EXPECT_EQ(logs.CurrentLogUp(), Path("FTPVartoUP_20240305_070902.log"));
  EXPECT_EQ(ReadFile("FTPVartoUP_20240101_080000.log").size(), 1000U);
}

TEST_F(ModeLogTest, FileRollsOverOnceItReachesTheLimit) {
  UseLimit("60");
  logs.WriteLog("first line of the file", kModeUp);  // 52 bytes: below 60
  logs.WriteLog("second", kModeUp);                  // goes in, file now over 60
  // The size is checked before a write: 52 bytes are below 60, so "second" still went in and made
  // it 88. The clock must move on, because within the same second the new file would have the name
  // of the full one.
  clock.now.second = 3;
  logs.WriteLog("third", kModeUp);
  EXPECT_THAT(FileNames(),
              ElementsAre("FTPVartoUP_20240305_070902.log", "FTPVartoUP_20240305_070903.log"));
  EXPECT_EQ(ReadFile("FTPVartoUP_20240305_070903.log"), "05.03.2024  07:09:03        third\r\n");
}

// With a limit of 0 no file is ever below it, but "a" and "b" fall in the same second and so get
// the same name, and the second line is appended rather than replacing the first.
TEST_F(ModeLogTest, ZeroLimitGivesEachSecondItsOwnFile) {
  UseLimit("0");
  logs.WriteLog("a", kModeDown);
  logs.WriteLog("b", kModeDown);
  clock.now.second = 3;
  logs.WriteLog("c", kModeDown);
  EXPECT_THAT(FileNames(),
              ElementsAre("FTPVartoDOWN_20240305_070902.log", "FTPVartoDOWN_20240305_070903.log"));
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"),
            kLinePrefix + std::string("a\r\n") + kLinePrefix + "b\r\n");
}

TEST_F(ModeLogTest, DirectoryEndingInASeparatorNamesTheSameFiles) {
  // The line for "one" takes 28 + 3 + 2 = 33 bytes, over the limit of 30, so "two" needs a new
  // file. The full file must be found despite the doubled separator, which stays in the reported
  // path.
  settings = {"LogDirUp=" + directory_ + kPathSeparator, "LogSizeUp=30"};
  logs.WriteLog("one", kModeUp);
  clock.now.minute = 10;
  logs.WriteLog("two", kModeUp);
  EXPECT_EQ(logs.CurrentLogUp(),
            directory_ + kPathSeparator + kPathSeparator + "FTPVartoUP_20240305_071002.log");
  EXPECT_THAT(FileNames(),
              ElementsAre("FTPVartoUP_20240305_070902.log", "FTPVartoUP_20240305_071002.log"));
}

TEST_F(ModeLogTest, UpAndDownShareADirectory) {
  logs.WriteLog("up", kModeUp);
  logs.WriteLog("down", kModeDown);
  EXPECT_THAT(FileNames(),
              ElementsAre("FTPVartoDOWN_20240305_070902.log", "FTPVartoUP_20240305_070902.log"));
}

TEST_F(ModeLogTest, CzechTextIsWrittenInThePlatformsCodePage) {
  logs.WriteLog("Chyba v metodě DownloadDirectory: příliš", kModeDown);
  // The separator tells the platform: on Windows each accented letter is one byte, such as EC for
  // ě, and elsewhere it is the two UTF-8 bytes C4 9B.
  const std::string expected =
      kPathSeparator == '\\'
          ? "Chyba v metod\xEC DownloadDirectory: p\xF8\xEDli\x9A"
          : "Chyba v metod\xC4\x9B DownloadDirectory: p\xC5\x99\xC3\xADli\xC5\xA1";
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"), kLinePrefix + expected + "\r\n");
}

TEST_F(ModeLogTest, FailuresNameTheFileAndWriteNothing) {
  struct Case {
    const char* name;
    std::string logDirectory;
    std::string limit;
    std::string mode;
    std::string error;
  };
  // Each message is compared in full. For the mode "BOTH" it ends right after "file ", as there is
  // no file name to show, and a limit that is no number must be refused before a file is created.
  const std::string missing = directory_ + kPathSeparator + "missing";
  for (const Case& c :
       {Case{"MissingDirectory", missing, "1000", kModeUp,
             "Cannot create file " + missing + kPathSeparator + "FTPVartoUP_20240305_070902.log"},
        Case{"OtherMode", directory_, "1000", "BOTH", "Cannot create file "},
        Case{"LimitNotANumber", directory_, "10kB", kModeUp,
             "'10kB' is not a valid integer value"}}) {
    SCOPED_TRACE(c.name);
    settings = {"LogDirUp=" + c.logDirectory, "LogSizeUp=" + c.limit};
    ModeLogs fresh(settings, clock);
    try {
      fresh.WriteLog("lost", c.mode);
      FAIL() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    EXPECT_THAT(FileNames(), IsEmpty());
  }
}

}  // namespace
}  // namespace varto
