// The status after each cycle: the next status from the last, its JSON, the
// strict reading of the file, and the file itself in a real state folder.
#include "common/files/cycle_status.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/local_clock.hpp"
#include "common/base/path_helpers.hpp"
#include "common/transfer/cycle_tally.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::HasSubstr;

// 2027-01-02T20:20:00Z.
constexpr std::chrono::sys_seconds kMoment{seconds{1798921200}};

// Gives a moment counted from kMoment. The offset changes only how the moment is written, not the
// moment itself, so At(seconds{0}) reads 21:20 with the default hour.
OffsetTime At(seconds after, seconds offset = hours(1)) { return {kMoment + after, offset}; }

// Runs each pair both ways, so the writer and the reader must agree on the same text, including
// offsets west of UTC and offsets that are not whole hours.
TEST(OffsetTimeText, WrittenWithTheOffsetAndReadBack) {
  struct Case {
    OffsetTime time;
    std::string text;
  };
  for (const Case& c : {
           // The moment is 20:20 UTC, so an hour ahead gives 21:20, and nine and a half hours
           // behind gives 10:50.
           Case{At(seconds{0}), "2027-01-02T21:20:00+01:00"},
           Case{At(seconds{0}, hours(0)), "2027-01-02T20:20:00+00:00"},
           Case{At(seconds{0}, -(hours(9) + minutes(30))), "2027-01-02T10:50:00-09:30"},
           // The wall clock's day may be another than UTC's.
           Case{At(hours(3) + seconds{59}, hours(2)), "2027-01-03T01:20:59+02:00"},
           Case{At(-hours(21), minutes(45)), "2027-01-02T00:05:00+00:45"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OffsetTimeIso(c.time), c.text);
    EXPECT_EQ(ParseOffsetTimeIso(c.text), c.time);
  }
  // "Z" is taken when reading and means offset zero, although the writer puts +00:00 for that
  // offset.
  EXPECT_EQ(ParseOffsetTimeIso("2027-01-02T20:20:00Z"), At(seconds{0}, seconds{0}));
}

// The form is fixed to the character: parts may not be missing, shortened or followed by a blank,
// and the values must exist in the calendar and on the clock. The result is then nullopt, not an
// exception.
TEST(OffsetTimeText, AnythingElseIsNoTime) {
  for (const char* text : {
           "",
           "2027-01-02",
           "2027-01-02T21:20:00",
           "2027-01-02 21:20:00+01:00",
           "2027-1-02T21:20:00+01:00",
           "2027-01-02T21:20:00+0100",
           "2027-01-02T21:20:00+01",
           "2027-02-30T21:20:00+01:00",
           "2027-13-02T21:20:00+01:00",
           "2027-01-02T24:00:00+01:00",
           "2027-01-02T21:60:00+01:00",
           "2027-01-02T21:20:60+01:00",
           "2027-01-02T21:20:00+19:00",
           "2027-01-02T21:20:00.5+01:00",
           "2027-01-02T21:20:00+01:00 ",
           "+027-01-02T21:20:00Z",
           "2027-01-02T21:20:00z",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseOffsetTimeIso(text), std::nullopt);
  }
}

// The offset is what the C library's local time says for the same moment,
// in winter and in summer.
TEST(LocalOffset, IsTheWallClocksDistanceFromUtc) {
  // The three moments fall on 2 January 2027, 1 July 2027 and 7 January 2007, so a zone with
  // summer time is tried on both sides of the change.
  for (const seconds after :
       {seconds{0}, seconds{hours(24 * 180)}, seconds{-hours(24 * 365 * 20)}}) {
    const std::time_t moment =
        static_cast<std::time_t>((kMoment + after).time_since_epoch().count());
    // The C library owns and reuses the returned structure, so its fields are copied into a
    // LocalTime before the code under test runs.
    const std::tm* local = std::localtime(&moment);
    ASSERT_NE(local, nullptr);
    // The C structure counts years from 1900 and months from 0, hence the two additions.
    const LocalTime wall{local->tm_year + 1900,
                         local->tm_mon + 1,
                         local->tm_mday,
                         local->tm_hour,
                         local->tm_min,
                         local->tm_sec,
                         0};
    // The wall clock's reading taken as seconds, less the true moment, is the offset: 3600 on a
    // clock one hour ahead of UTC.
    EXPECT_EQ(LocalOffset(kMoment + after).count(), LocalSeconds(wall) - moment);
    // The moment must pass through unchanged; adding the offset to it as well would count the
    // offset twice.
    EXPECT_EQ(LocalOffsetTime(kMoment + after).time, kMoment + after);
  }
}

// A DOWN cycle's result as its tally gives it.
CycleResult Cycle(bool ended, std::uint64_t moved, std::uint64_t failed, seconds at,
                  std::string error = {}) {
  // The outcome is computed by the real tally instead of being passed in, so these tests also
  // depend on its rule: an ended cycle is failed, a finished one with failed files is partial, and
  // the others are ok.
  CycleTally tally;
  tally.filesMoved = moved;
  tally.filesFailed = failed;
  tally.ended = ended;
  // Each cycle lasts five seconds and moves 100 bytes a file, which is where the :05 end times and
  // the 200 bytes further down come from.
  return {{moved, moved * 100, failed}, "DOWN",          At(at),
          At(at + seconds{5}),          tally.Outcome(), std::move(error)};
}

// A table of cycles one after another and the status after each.
TEST(CycleStatus, NextStatusCountsFailuresAndKeepsTheLastSuccess) {
  // The expected values carry over from row to row. A partial cycle counts as a failure too, so
  // failedInARow runs 1, 0, 1, 2, 3, 0, while filesMovedTotal runs 0, 2, 5, 5, 6, 6 and also takes
  // in files moved by cycles that failed.
  struct Step {
    CycleResult cycle;
    CycleOutcome outcome;
    std::uint64_t failedInARow;
    std::optional<OffsetTime> lastOkEnd;
    std::uint64_t filesMovedTotal;
    std::string lastError;
  };
  const std::vector<Step> steps = {
      // Not ok before any success: no lastOkEnd.
      {Cycle(true, 0, 0, seconds{0}, "Nepodařilo se připojit FTP"), CycleOutcome::Failed, 1,
       std::nullopt, 0, "Nepodařilo se připojit FTP"},
      {Cycle(false, 2, 0, minutes(10)), CycleOutcome::Ok, 0, At(minutes(10) + seconds{5}), 2,
       "Nepodařilo se připojit FTP"},
      {Cycle(false, 3, 1, minutes(20), "Chyba v metodě DownloadFile: x"), CycleOutcome::Partial, 1,
       At(minutes(10) + seconds{5}), 5, "Chyba v metodě DownloadFile: x"},
      {Cycle(true, 0, 0, minutes(30), "Nepodařilo se připojit FTP"), CycleOutcome::Failed, 2,
       At(minutes(10) + seconds{5}), 5, "Nepodařilo se připojit FTP"},
      // An ended cycle is "failed" even when a file failed before.
      {Cycle(true, 1, 1, minutes(40), "Chyba"), CycleOutcome::Failed, 3,
       At(minutes(10) + seconds{5}), 6, "Chyba"},
      {Cycle(false, 0, 0, minutes(50)), CycleOutcome::Ok, 0, At(minutes(50) + seconds{5}), 6,
       "Chyba"},
  };
  // Starts empty, as before the very first cycle; NextCycleStatus then has nothing to carry over.
  std::optional<CycleStatus> status;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    // Each result feeds the next call, so the rows can't be reordered or run alone without
    // changing what they expect.
    status = NextCycleStatus(status, step.cycle, "1.4", 4242);
    // The cycle says "DOWN" in capitals, while the status holds the direction in small letters.
    EXPECT_EQ(status->direction, "down");
    EXPECT_EQ(status->start, step.cycle.start);
    EXPECT_EQ(status->end, step.cycle.end);
    EXPECT_EQ(status->outcome, step.outcome);
    EXPECT_EQ(status->filesMoved, step.cycle.filesMoved);
    EXPECT_EQ(status->bytesMoved, step.cycle.bytesMoved);
    EXPECT_EQ(status->filesFailed, step.cycle.filesFailed);
    EXPECT_EQ(status->failedInARow, step.failedInARow);
    EXPECT_EQ(status->lastOkEnd, step.lastOkEnd);
    // The first start stays that of row 0 through all later cycles, failed ones included.
    EXPECT_EQ(status->firstStart, At(seconds{0}));
    EXPECT_EQ(status->filesMovedTotal, step.filesMovedTotal);
    // An ok cycle brings no error of its own and must leave the last one standing, as rows 1 and 5
    // show.
    EXPECT_EQ(status->lastError, step.lastError);
    EXPECT_EQ(status->version, "1.4");
    EXPECT_EQ(status->pid, 4242U);
  }
}

// The limit counts bytes, not letters, and includes the three dots of a shortened text.
TEST(CycleStatus, LastErrorIsDefusedAndAtMost300Bytes) {
  const auto errorOf = [](const std::string& text) {
    return NextCycleStatus(std::nullopt, Cycle(true, 0, 0, seconds{0}, text), "", 1).lastError;
  };
  // Each byte that can't be shown becomes one question mark: the escape byte, CR, LF, and the
  // first half of a two-byte letter at the end.
  EXPECT_EQ(errorOf("a\x1b[2J\r\nb\xc5"), "a?[2J??b?");
  // The text has 298 + 6 = 304 bytes, so it is cut to 297 and the dots bring it to exactly 300.
  const std::string cut = errorOf(std::string(298, 'x') + "žžž");
  EXPECT_EQ(cut, std::string(297, 'x') + "...");
  // "ž" is two bytes: 296 + 2 would leave no room for the dots.
  EXPECT_EQ(errorOf(std::string(296, 'x') + "žžž"), std::string(296, 'x') + "...");
  // Exactly 300 bytes still fit and stay uncut.
  EXPECT_EQ(errorOf(std::string(300, 'y')), std::string(300, 'y'));
}

// An ok cycle followed by a partial one, so that every member has a telling value: 3 + 2 files in
// total, one failure in a row, and a last success older than the last cycle. The error text holds
// quotes and a backslash to make the writer escape them.
CycleStatus SampleStatus() {
  CycleStatus status = NextCycleStatus(std::nullopt, Cycle(false, 3, 0, seconds{0}), "1.4", 4242);
  return NextCycleStatus(status, Cycle(false, 2, 1, minutes(10), "Chyba \"v\" metodě\\"), "1.4",
                         4242);
}

// Compares the text byte for byte, so the order of the members and the absence of blanks are part
// of what is checked, and then reads it back to an equal status.
TEST(CycleStatusJson, HoldsEveryMemberAndReadsBack) {
  const CycleStatus status = SampleStatus();
  EXPECT_EQ(
      CycleStatusJson(status),
      R"({"direction":"down","start":"2027-01-02T21:30:00+01:00",)"
      R"("end":"2027-01-02T21:30:05+01:00","outcome":"partial","filesMoved":2,)"
      R"("bytesMoved":200,"filesFailed":1,"failedInARow":1,)"
      R"("lastOkEnd":"2027-01-02T21:20:05+01:00","firstStart":"2027-01-02T21:20:00+01:00",)"
      R"("filesMovedTotal":5,"lastError":"Chyba \"v\" metodě\\","version":"1.4","pid":4242})");
  EXPECT_EQ(ParseCycleStatus(CycleStatusJson(status), "s.json"), status);
  // With no success yet, lastOkEnd is written as null, and reading must turn that back into an
  // empty optional and not into some time.
  CycleStatus first = NextCycleStatus(std::nullopt, Cycle(true, 0, 0, seconds{0}), "", 7);
  EXPECT_THAT(CycleStatusJson(first), HasSubstr(R"("lastOkEnd":null,)"));
  EXPECT_EQ(ParseCycleStatus(CycleStatusJson(first), "s.json"), first);
  // Blanks between the tokens, escapes of any kind and a line end are JSON too.
  const std::string spaced =
      "{ \"direction\" : \"\\u0064own\",\n\t\"start\":\"2027-01-02T21:30:00+01:00\", "
      "\"end\":\"2027-01-02T21:30:05+01:00\",\"outcome\":\"partial\",\"filesMoved\":2,"
      "\"bytesMoved\":200,\"filesFailed\":1,\"failedInARow\":1,"
      "\"lastOkEnd\":\"2027-01-02T21:20:05+01:00\",\"firstStart\":\"2027-01-02T21:20:00+01:00\","
      "\"filesMovedTotal\":5,\"lastError\":\"Chyba \\\"v\\\" metod\\u011b\\\\\","
      "\"version\":\"1\\/4\",\"pid\":4242}\r\n";
  CycleStatus expected = status;
  expected.version = "1/4";
  EXPECT_EQ(ParseCycleStatus(spaced, "s.json"), expected);
}

// Each member changed in one way the writer never writes it.
TEST(CycleStatusJson, ADamagedFileNamesItselfAndWhy) {
  const std::string good = CycleStatusJson(SampleStatus());
  // Replaces the first match in the good JSON. If the text to replace is not there, the helper
  // reports a failure, so a changed writer can't silently turn a case into a test of undamaged
  // JSON.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    std::string bytes;
    std::string why;
  };
  using namespace std::string_literals;
  // Each case gives the bytes and the reason expected after "is damaged: ". Limits are tried just
  // outside: pid 4294967296 is one more than 32 bits hold. An unclosed version text runs on to the
  // next quote, so the fault shows up only after the member.
  for (const Case& c : {
           Case{"", "it does not begin with an object"},
           Case{"[]", "it does not begin with an object"},
           Case{"{}", "member \"direction\" is missing"},
           Case{good + "x", "bytes after the object"},
           Case{good + "{}", "bytes after the object"},
           Case{good.substr(0, good.size() - 1), "no ',' or '}' after member \"pid\""},
           Case{with(",\"pid\":4242", ""), "member \"pid\" is missing"},
           Case{with("\"pid\":4242", "\"pid\":4242,\"extra\":1"), "unknown member \"extra\""},
           Case{with("\"pid\":4242", "\"pid\":4242,\"pid\":1"), "member \"pid\" is there twice"},
           Case{with("\"pid\":4242", "\"pid\":\"4242\""), "member \"pid\" is not a whole number"},
           Case{with("\"pid\":4242", "\"pid\":4294967296"), "member \"pid\" is too large"},
           Case{with("\"pid\":4242", "\"pid\":-1"),
                "member \"pid\" is no text, whole number or null"},
           Case{with("\"pid\":4242", "\"pid\":42.0"), "member \"pid\" is not a whole number"},
           Case{with("\"pid\":4242", "\"pid\":04242"), "member \"pid\" has a leading zero"},
           Case{with("\"filesMoved\":2", "\"filesMoved\":99999999999999999999"),
                "member \"filesMoved\" is too large"},
           Case{with("\"pid\":4242", "\"pid\":true"),
                "member \"pid\" is no text, whole number or null"},
           Case{with("\"version\":\"1.4\"", "\"version\":null"),
                "member \"version\" is not a text"},
           Case{with("\"direction\":\"down\"", "\"direction\":\"sideways\""),
                "member \"direction\" is neither \"up\" nor \"down\""},
           Case{with("\"outcome\":\"partial\"", "\"outcome\":\"OK\""),
                "member \"outcome\" is none of \"ok\", \"failed\", \"partial\""},
           Case{with("+01:00\",\"end\"", "\",\"end\""),
                "member \"start\" is not an ISO 8601 time with its offset"},
           Case{with("\"lastOkEnd\":\"2027-01-02T21:20:05+01:00\"", "\"lastOkEnd\":0"),
                "member \"lastOkEnd\" is not a text"},
           Case{with("\"lastError\":\"Chyba",
                     "\"lastError\":\"\xc5"
                     "Chyba"),
                "a text with bad UTF-8 or a control character"},
           Case{with("\"lastError\":\"Chyba", "\"lastError\":\"\\u001b[2JChyba"),
                "a text with bad UTF-8 or a control character"},
           Case{with("\"lastError\":\"Chyba", "\"lastError\":\"\\ud800Chyba"),
                "a lone surrogate in a text"},
           Case{with("\"lastError\":\"Chyba", "\"lastError\":\"\\qChyba"),
                "a bad escape in a text"},
           Case{with("\"lastError\":\"Chyba", "\"lastError\":\"" + std::string(300, 'x')),
                "member \"lastError\" is longer than 300 bytes"},
           Case{with("\"version\":\"1.4\"", "\"version\":\"1.4"),
                "no ',' or '}' after member \"version\""},
           Case{with("\"failedInARow\":1", "\"failedInARow\":0"),
                "member \"failedInARow\" does not fit the outcome"},
           Case{"{\"a\x1b[2J\":1}", "a text with bad UTF-8 or a control character"},
           Case{"{\"" + std::string(5000, 'n') + "\":1}", "a text longer than 4096 bytes"},
           Case{"{\"direction\"\0:1}"s, "no ':' after member \"direction\""},
       }) {
    SCOPED_TRACE(c.why);
    // If parsing succeeds, the failure is recorded and the loop goes on to the next case. An
    // exception of another type is not caught here and fails the test.
    try {
      // The path serves only to be quoted in the message; the parser works on the bytes it is
      // given.
      ParseCycleStatus(c.bytes, "C:\\state\\status-down.json");
      ADD_FAILURE() << "taken";
    } catch (const CycleStatusError& error) {
      EXPECT_THAT(error.what(),
                  HasSubstr("Status file C:\\state\\status-down.json is damaged: " + c.why));
    }
  }
}

class CycleStatusFileTest : public test::LocalFilesTest {
 protected:
  std::string StateDir() const { return PathOf("state"); }
  std::string StatusPath(const std::string& name) const {
    return StateDir() + kPathSeparator + name;
  }
};

// The file after an "ok", a "partial" and a "failed" cycle, read back as
// written and holding the JSON, with nothing of ours left beside it.
TEST_F(CycleStatusFileTest, WrittenAfterEachCycleAndReadBack) {
  // Having no status yet is a normal answer, nullopt, and not an error.
  EXPECT_EQ(ReadCycleStatus(StateDir(), "DOWN"), std::nullopt);
  std::optional<CycleStatus> status;
  for (const CycleResult& cycle :
       {Cycle(false, 2, 0, seconds{0}), Cycle(false, 1, 1, minutes(10), "Chyba"),
        Cycle(true, 0, 0, minutes(20), "Nepodařilo se připojit FTP")}) {
    // The previous status is read from disk each time instead of being kept in the variable, so
    // the counts survive only if the file carries them.
    status = NextCycleStatus(ReadCycleStatus(StateDir(), "DOWN"), cycle, "1.4", 99);
    WriteCycleStatus(StateDir(), *status);
    EXPECT_EQ(ReadCycleStatus(StateDir(), "DOWN"), status);
    // The file is the JSON and a single LF. Reading raw bytes would also show an LF turned into CR
    // LF.
    EXPECT_EQ(test::ReadBytes(StatusPath("status-down.json")), CycleStatusJson(*status) + "\n");
  }
  EXPECT_EQ(status->outcome, CycleOutcome::Failed);
  // The partial cycle and the failed one after it make two in a row, and the files moved add up to
  // 2 + 1 + 0.
  EXPECT_EQ(status->failedInARow, 2U);
  EXPECT_EQ(status->filesMovedTotal, 3U);
  // The directions have separate files, so writing the one for DOWN leaves UP without a status.
  EXPECT_EQ(ReadCycleStatus(StateDir(), "UP"), std::nullopt);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(StateDir()))) {
    names.push_back(Utf8Text(entry.path().filename()));
  }
  EXPECT_THAT(names, testing::ElementsAre("status-down.json"));
}

// Three kinds of bad file under the right name: the wrong direction, too many bytes, and a folder.
// Each must raise an error that names the path, not pass for a missing status.
TEST_F(CycleStatusFileTest, AForeignOrOversizedFileIsDamaged) {
  std::filesystem::create_directories(Utf8Path(StateDir()));
  const std::string up = StatusPath("status-up.json");
  // The status of the other direction under this one's name.
  test::WriteBytes(up, CycleStatusJson(SampleStatus()));
  // The JSON itself is valid here, so only a comparison with the direction asked for can find the
  // mismatch.
  try {
    ReadCycleStatus(StateDir(), "UP");
    ADD_FAILURE() << "taken";
  } catch (const CycleStatusError& error) {
    EXPECT_STREQ(error.what(),
                 ("Status file " + up + " is damaged: it is the status of \"down\"").c_str());
  }
  // One byte over the limit. Blanks alone are no object either, so the expected message also shows
  // that the size is judged before the content.
  test::WriteBytes(up, std::string(kMaxStatusFileBytes + 1, ' '));
  try {
    ReadCycleStatus(StateDir(), "UP");
    ADD_FAILURE() << "taken";
  } catch (const CycleStatusError& error) {
    EXPECT_STREQ(error.what(), ("Status file " + up + " is damaged: larger than 64 KiB").c_str());
  }
  // A folder where the file should be.
  std::filesystem::create_directories(Utf8Path(StatusPath("status-down.json")));
  // Only the path is looked for in this message; the wording of the reason is left open.
  try {
    ReadCycleStatus(StateDir(), "DOWN");
    ADD_FAILURE() << "taken";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(StatusPath("status-down.json")));
  }
}

// A failed write must reach the caller as an exception with the full file path. The text after the
// last colon is not compared.
TEST_F(CycleStatusFileTest, AStatusThatCannotBeWrittenSaysWhere) {
  // A file where the state folder should be.
  test::WriteBytes(StateDir(), "x");
  try {
    WriteCycleStatus(StateDir(), SampleStatus());
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(),
                HasSubstr("Cannot write status file " + StatusPath("status-down.json") + ": "));
  }
}

}  // namespace
}  // namespace varto
