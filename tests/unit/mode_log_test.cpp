/*
 * Checks ModeLogs from the outside: cases write lines through WriteLog, then compare file
 * contents, folder listings and sink warnings with exact expected values. ModeLogTest supplies a
 * scratch directory, a settings list, a clock that stands still and a recording sink. Cases change
 * settings or clock.now after the ModeLogs object is built and count on the next line to see the
 * change. File names carry the time only to the second, so a case must move the clock when it
 * wants a roll-over to give a second file.
 */
#include "common/transfer/mode_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "tests/unit/planted_things.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Stands still until a case sets now, so that file names and line prefixes can be spelled out in
// advance.
class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return now; }
  // Shows up as _20240305_070902 in file names and as 05.03.2024  07:09:02 in lines.
  LocalTime now{2024, 3, 5, 7, 9, 2};
};

class ModeLogTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return directory_ + kPathSeparator + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the case goes on. Binary mode keeps "\r\n" and a missing line end exactly as given on
    // Windows too.
    std::ofstream(Utf8Path(Path(name)), std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as an empty string, so a wrong name shows up as a content
  // mismatch and not as an exception.
  static std::string ReadAt(const std::string& path) {
    std::ifstream file(Utf8Path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::string ReadFile(const std::string& name) const { return ReadAt(Path(name)); }

  static std::vector<std::string> FileNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    // Folders are listed as well as files, so a comparison with this list also notices a directory
    // that should not be there.
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(directory))) {
      names.push_back(Utf8Text(entry.path().filename()));
    }
    // The order of directory iteration is unspecified; sorting lets the cases compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> FileNames() const { return FileNamesIn(directory_); }

  // The error of the line; fails the case when it is written.
  std::string ErrorOfLine(const std::string& message) {
    try {
      logs.WriteLog(message, kModeUp);
    } catch (const std::runtime_error& error) {
      // Only std::runtime_error is taken as the line's error; an exception of another kind leaves
      // the helper and fails the case.
      return error.what();
    }
    // ADD_FAILURE marks the case as failed and runs on. FAIL() holds a plain return and would not
    // compile in a function that returns a string.
    ADD_FAILURE() << "no error";
    return {};
  }

  // Replaces the settings under a logs object that is already built; the cases rely on its next
  // line using the new limit.
  void UseLimit(const std::string& limit) {
    settings = {"LogDirUp=" + directory_, "LogSizeUp=" + limit, "LogDirDown=" + directory_,
                "LogSizeDown=" + limit};
  }

  // The order of the members matters: settings is built from directory_, and logs from settings,
  // clock and sink, so each must be declared before what uses it.
  const std::string directory_ = test::MakeScratchDirectory();
  Settings settings = {"LogDirUp=" + directory_, "LogSizeUp=1000", "LogDirDown=" + directory_,
                       "LogSizeDown=1000"};
  FixedClock clock;
  test::RecordingSink sink;
  ModeLogs logs{settings, clock, sink};
};

// 28 characters: 10 for the date, 2 spaces, 8 for the time, 8 spaces. It fits only lines written
// before a case moves the clock; later ones are spelled out in full.
constexpr char kLinePrefix[] = "05.03.2024  07:09:02        ";

TEST_F(ModeLogTest, FirstLineBeginsAFileNamedWithModeAndTime) {
  logs.WriteLog("Start", kModeDown);
  EXPECT_EQ(logs.CurrentLogDown(), Path("FTPVartoDOWN_20240305_070902.log"));
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"), kLinePrefix + std::string("Start\r\n"));
}

// The lower-case name must win: names match without regard to case, the time in the name decides
// which is newest, and the DOWN file does not count for UP although its time is later. The missing
// line end is added before the first new line, and an empty message still gets its time and line
// end.
TEST_F(ModeLogTest, NewestFileBelowTheLimitIsReusedAndAppendedTo) {
  WriteFile("FTPVartoUP_20231231_235959.log", "old\r\n");
  WriteFile("ftpvartoup_20240101_080000.log", "0123456789");  // no line end
  WriteFile("FTPVartoDOWN_20250101_080000.log", "other mode\r\n");
  logs.WriteLog("", kModeUp);
  logs.WriteLog("druhý", kModeUp);
  EXPECT_EQ(logs.CurrentLogUp(), Path("ftpvartoup_20240101_080000.log"));
  EXPECT_EQ(ReadFile("ftpvartoup_20240101_080000.log"),
            "0123456789\r\n" + std::string(kLinePrefix) + "\r\n" + kLinePrefix +
                ToLogText("druhý") + "\r\n");
  EXPECT_EQ(FileNames().size(), 3U);
}

TEST_F(ModeLogTest, NewestFileAtTheLimitStartsANewOne) {
  // 998 bytes and the line end make 1000, exactly the limit, so a file that has just reached it is
  // already full.
  WriteFile("FTPVartoUP_20240101_080000.log", std::string(998, 'x') + "\r\n");
  logs.WriteLog("nový", kModeUp);
  EXPECT_EQ(logs.CurrentLogUp(), Path("FTPVartoUP_20240305_070902.log"));
  EXPECT_EQ(ReadFile("FTPVartoUP_20240101_080000.log").size(), 1000U);
}

TEST_F(ModeLogTest, FileRollsOverOnceItReachesTheLimit) {
  // Sizes are 28 for the prefix, the text and 2 for the line end: 28 + 22 + 2 = 52, then 28 + 6 +
  // 2 = 36 more, 88 in all. The limit is compared before a line is written, so a file may end up
  // larger than it.
  UseLimit("60");
  logs.WriteLog("first line of the file", kModeUp);  // 52 bytes: below 60
  logs.WriteLog("second", kModeUp);                  // goes in, file now over 60
  // Without the step the new name would be that of the full file, and the third line would land
  // there too.
  clock.now.second = 3;
  logs.WriteLog("third", kModeUp);
  EXPECT_THAT(FileNames(),
              ElementsAre("FTPVartoUP_20240305_070902.log", "FTPVartoUP_20240305_070903.log"));
  EXPECT_EQ(ReadFile("FTPVartoUP_20240305_070903.log"), "05.03.2024  07:09:03        third\r\n");
}

// Any size reaches a limit of 0, so each line asks for a new file. Lines "a" and "b" fall in the
// same second and get the same name, so the second one is appended and must not empty the file.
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
  // "one" takes 28 + 3 + 2 = 33 bytes, over the limit of 30, so the second line has to begin a new
  // file.
  settings = {"LogDirUp=" + directory_ + kPathSeparator, "LogSizeUp=30"};
  logs.WriteLog("one", kModeUp);
  clock.now.minute = 10;
  logs.WriteLog("two", kModeUp);
  // The path is the setting, a separator and the name, with nothing tidied up; the doubled
  // separator still leads to the same folder, as the listing shows.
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
  // The separator stands in for the platform: one byte for each accented letter on Windows, UTF-8
  // with two bytes elsewhere.
  const std::string expected =
      kPathSeparator == '\\'
          ? "Chyba v metod\xEC DownloadDirectory: p\xF8\xEDli\x9A"
          : "Chyba v metod\xC4\x9B DownloadDirectory: p\xC5\x99\xC3\xADli\xC5\xA1";
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"), kLinePrefix + expected + "\r\n");
}

// A CR from a server would begin a line of its own making, an ESC repaint
// the terminal that shows the log: both come out as \xNN, in one line, and
// the letters around them (more than one byte each in either code page) and
// a TAB stay as they are.
TEST_F(ModeLogTest, ControlCharactersAreWrittenAsHexEscapes) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal: a plain character pointer would end at the \0, and
  // neither the NUL nor the "!" after it would be tested.
  logs.WriteLog("Soubor ř\r15.03.2024  07:09:02        File downloaded\n\x1b[2Jé\tč\x7f\0!"s,
                kModeDown);
  const std::string r = kPathSeparator == '\\' ? "\xF8" : "\xC5\x99";
  const std::string e = kPathSeparator == '\\' ? "\xE9" : "\xC3\xA9";
  const std::string c = kPathSeparator == '\\' ? "\xE8" : "\xC4\x8D";
  EXPECT_EQ(ReadFile("FTPVartoDOWN_20240305_070902.log"),
            kLinePrefix + "Soubor "s + r +
                "\\x0D15.03.2024  07:09:02        File downloaded\\x0A\\x1B[2J" + e + "\t" + c +
                "\\x7F\\x00!\r\n");
}

TEST_F(ModeLogTest, FailuresNameTheFileAndWriteNothing) {
  struct Case {
    const char* name;
    std::string logDirectory;
    std::string limit;
    std::string mode;
    std::string error;
  };
  const std::string missing = directory_ + kPathSeparator + "missing";
  // An unknown mode has no file name, so the message ends after "Cannot create file ". The limit's
  // error quotes the setting's text.
  for (const Case& c :
       {Case{"MissingDirectory", missing, "1000", kModeUp,
             "Cannot create file " + missing + kPathSeparator + "FTPVartoUP_20240305_070902.log"},
        Case{"OtherMode", directory_, "1000", "BOTH", "Cannot create file "},
        Case{"LimitNotANumber", directory_, "10kB", kModeUp,
             "'10kB' is not a valid integer value"}}) {
    SCOPED_TRACE(c.name);
    settings = {"LogDirUp=" + c.logDirectory, "LogSizeUp=" + c.limit};
    // A new object for each case, so no current file is carried over from the one before.
    ModeLogs fresh(settings, clock, sink);
    try {
      fresh.WriteLog("lost", c.mode);
      // FAIL() returns from the test and is not an exception, so the handler below does not catch
      // it; the remaining cases are then not run.
      FAIL() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    // Also shows that the missing directory was not created, since it would be listed here as an
    // entry of directory_.
    EXPECT_THAT(FileNames(), IsEmpty());
    EXPECT_THAT(sink.Warnings(), IsEmpty());
  }
}

// Another account may plant anything at the newest log name. It is left as
// it is; the next line begins a new file named as at a roll-over, and the
// event sink hears once why.
TEST_F(ModeLogTest, ARefusedNewestNameBeginsANewFileAndIsReportedOnce) {
  const std::string elsewhere = test::MakeScratchDirectory();
  for (const test::PlantedThing& thing : test::PlantableThings()) {
    SCOPED_TRACE(thing.name);
    const std::string directory = test::MakeScratchDirectory();
    // Each thing gets a victim of its own; a second hard link to the same file would change the
    // link count that the reason names.
    const std::string victim = elsewhere + kPathSeparator + thing.name;
    std::ofstream(Utf8Path(victim), std::ios::binary) << "keep me\n";
    const std::string planted = directory + kPathSeparator + "FTPVartoUP_20240101_080000.log";
    thing.plant(planted, victim);
    // symlink_status looks at the link itself. Following it would describe the victim and hide a
    // link that had been replaced.
    const auto status = std::filesystem::symlink_status(Utf8Path(planted));
    const auto linkTarget = std::filesystem::is_symlink(status)
                                ? std::filesystem::read_symlink(Utf8Path(planted))
                                : std::filesystem::path();
    const std::string bytes = std::filesystem::is_regular_file(status) ? ReadAt(planted) : "";
    const Settings caseSettings = {"LogDirUp=" + directory, "LogSizeUp=1000"};
    test::RecordingSink events;
    ModeLogs caseLogs(caseSettings, clock, events);

    caseLogs.WriteLog("first", kModeUp);
    // One second later, a needless new file would have another name and show up in the listing;
    // the line must go into the file already begun.
    clock.now.second = 3;
    caseLogs.WriteLog("second", kModeUp);
    // The clock is shared by all turns of the loop, and the next one expects its new file at
    // second 2 again.
    clock.now.second = 2;

    const std::string fresh = directory + kPathSeparator + "FTPVartoUP_20240305_070902.log";
    EXPECT_EQ(caseLogs.CurrentLogUp(), fresh);
    EXPECT_EQ(ReadAt(fresh),
              kLinePrefix + std::string("first\r\n") + "05.03.2024  07:09:03        second\r\n");
    // Two lines were written, but the refused name is reported a single time.
    EXPECT_THAT(events.Warnings(), ElementsAre("FTPVarto UP: Cannot open file " + planted + ": " +
                                               thing.reason + "; the log goes on in " + fresh));
    EXPECT_THAT(events.Reports(), IsEmpty());
    EXPECT_THAT(FileNamesIn(directory),
                ElementsAre("FTPVartoUP_20240101_080000.log", "FTPVartoUP_20240305_070902.log"));
    const auto after = std::filesystem::symlink_status(Utf8Path(planted));
    EXPECT_EQ(after.type(), status.type());
    if (std::filesystem::is_symlink(after)) {
      EXPECT_EQ(std::filesystem::read_symlink(Utf8Path(planted)), linkTarget);
    }
    if (std::filesystem::is_regular_file(after)) {
      EXPECT_EQ(ReadAt(planted), bytes);
    }
    EXPECT_EQ(ReadAt(victim), "keep me\n");
  }
}

// A new name that is refused too fails the line, as any line fails that
// finds no file to write: the error reaches the caller.
TEST_F(ModeLogTest, ANewNameThatIsRefusedTooFailsTheLine) {
  // The clock stands still: the new name is the refused one itself.
  const std::string now = Path("FTPVartoUP_20240305_070902.log");
  // A folder holds the name that the next log file would get, and it is the newest of the series
  // as well.
  std::filesystem::create_directory(Utf8Path(now));
  for (const char* line : {"first", "second"}) {
    EXPECT_EQ(ErrorOfLine(line), "Cannot open file " + now + ": it is not a regular file");
  }
  // Both lines failed by exception, and the sink is told nothing: no other file was there for the
  // log to go on in.
  EXPECT_THAT(sink.Warnings(), IsEmpty());

  // A current file replaced by a hard link while the next second's name is
  // taken too: both are said once, and the line after them finds a free name.
  std::filesystem::remove(Utf8Path(now));
  logs.WriteLog("first", kModeUp);
  const std::string victim = test::MakeScratchDirectory() + kPathSeparator + "victim";
  std::ofstream(Utf8Path(victim), std::ios::binary) << "keep me\n";
  // The current log's name now leads to the victim, which thereby has two links: its own name and
  // this one. Appending would write into a file outside the log folder.
  std::filesystem::remove(Utf8Path(now));
  std::filesystem::create_hard_link(Utf8Path(victim), Utf8Path(now));
  const std::string next = Path("FTPVartoUP_20240305_070903.log");
  std::filesystem::create_directory(Utf8Path(next));
  clock.now.second = 3;
  // The error names the new file that was refused, not the current one; the current one is
  // reported through the sink.
  EXPECT_EQ(ErrorOfLine("second"), "Cannot open file " + next + ": it is not a regular file");
  clock.now.second = 4;
  logs.WriteLog("third", kModeUp);
  const std::string free = Path("FTPVartoUP_20240305_070904.log");
  EXPECT_EQ(ReadAt(free), "05.03.2024  07:09:04        third\r\n");
  // The first warning names a file that was refused in its turn, and the second leads on from
  // there to the file really used.
  EXPECT_THAT(sink.Warnings(),
              ElementsAre("FTPVarto UP: Cannot open file " + now +
                              ": it has 2 links; the log goes on in " + next,
                          "FTPVarto UP: Cannot open file " + next +
                              ": it is not a regular file; the log goes on in " + free));
  EXPECT_EQ(ReadAt(victim), "keep me\n");
}

// A count of files to keep: each new file of the series leaves the newest
// that many, itself included. Files of the other mode and other names stay,
// and so does what is planted under a series name but is no regular file;
// what a link points to is never touched.
TEST_F(ModeLogTest, ANewFileLeavesTheNewestOfItsSeriesWhenACountIsSet) {
  const std::string bad = "FTPVarto UP: 'x' is not a valid integer value; every log file stays";
  struct Case {
    const char* keep;
    std::size_t newFilesLeft;
    bool plantedRegularFilesLeft;
    std::size_t warnings;
  };
  // With "3" the planted regular files go as well. "0" means no limit on the count, so all six new
  // files stay. "x" deletes nothing and gives one warning for each of the six files begun.
  for (const Case& c : {Case{"3", 3, false, 0}, Case{"0", 6, true, 0}, Case{"x", 6, true, 6}}) {
    SCOPED_TRACE(c.keep);
    const std::string directory = test::MakeScratchDirectory();
    const std::string victim = test::MakeScratchDirectory() + kPathSeparator + "victim.log";
    std::ofstream(Utf8Path(victim)) << "keep me";
    const auto at = [&](const std::string& name) { return directory + kPathSeparator + name; };
    std::vector<std::string> expected = {"FTPVartoDOWN_20000101_000000.log",
                                         "FTPVartoUP_20000101_000000.log.bak", "FTPVartoUP_old.log",
                                         "notes.txt"};
    for (const std::string& name : expected) std::ofstream(Utf8Path(at(name))) << "other";
    const std::vector<test::PlantedThing> things = test::PlantableThings();
    for (std::size_t i = 0; i < things.size(); ++i) {
      // A 1999 time makes the planted names the oldest of the series, the first to go when only
      // some are kept.
      const std::string name = "FTPVartoUP_1999010" + std::to_string(i) + "_000000.log";
      things[i].plant(at(name), victim);
      // A hard link or another account's file is a regular file of the series.
      if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(Utf8Path(at(name)))) ||
          c.plantedRegularFilesLeft) {
        expected.push_back(name);
      }
    }
    // A size limit of 0 makes each line begin a new file, as every line has a second of its own.
    const Settings caseSettings = {"LogDirUp=" + directory, "LogSizeUp=0",
                                   std::string("LogFilesKeepUp=") + c.keep};
    test::RecordingSink caseSink;
    FixedClock caseClock;
    ModeLogs caseLogs(caseSettings, caseClock, caseSink);
    // Six files begun: the first and five roll-overs.
    for (int second = 2; second < 8; ++second) {
      caseClock.now.second = second;
      caseLogs.WriteLog("line", kModeUp);
    }
    // With 3 files left the loop starts at 8 - 3 = 5 and expects seconds 5, 6 and 7; with 6 it
    // starts at 2 and expects them all.
    for (std::size_t second = 8 - c.newFilesLeft; second < 8; ++second) {
      expected.push_back("FTPVartoUP_20240305_07090" + std::to_string(second) + ".log");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNamesIn(directory), expected);
    // Deleting a hard link takes away only that name; the victim keeps its contents under its own.
    EXPECT_EQ(ReadAt(victim), "keep me");
    EXPECT_EQ(caseSink.Warnings(), std::vector<std::string>(c.warnings, bad));
  }
}

}  // namespace
}  // namespace varto
