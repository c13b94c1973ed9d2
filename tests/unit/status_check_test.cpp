// `ftpvarto-check --status`: each direction judged from real status files
// and real waiting files, and the three printers, the Prometheus text read
// back by a strict parser of the format.
#include "common/check/status_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/check/check_report.hpp"
#include "common/check/status_report_print.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::HasSubstr;
using testing::StartsWith;

// 2027-01-02T20:20:00Z.
constexpr std::chrono::sys_seconds kNow{seconds{1798921200}};

// A moment the given time before kNow, with an offset of one hour: 65 s ago prints as
// 2027-01-02T21:18:55+01:00. A negative value gives a moment after kNow.
OffsetTime Ago(seconds ago) { return {kNow - ago, hours(1)}; }

// Without options the warning comes after three intervals, at least 15 minutes, and the critical
// level after six, at least 60: an interval of 1 would give 3 and 6, so the floors hold. A given
// value replaces its own limit only and is not raised to the floor, so a critical limit of 7 may
// lie below a warning limit of 90.
TEST(StatusLimits, DefaultsFollowTheIntervalWithFloors) {
  struct Case {
    int interval;
    std::optional<int> warn;
    std::optional<int> crit;
    minutes warnAfter;
    minutes critAfter;
  };
  for (const Case& c : {
           Case{10, {}, {}, minutes(30), minutes(60)},
           Case{1, {}, {}, minutes(15), minutes(60)},
           Case{0, {}, {}, minutes(15), minutes(60)},
           Case{30, {}, {}, minutes(90), minutes(180)},
           Case{30, 5, {}, minutes(5), minutes(180)},
           Case{30, {}, 7, minutes(90), minutes(7)},
       }) {
    SCOPED_TRACE(c.interval);
    const StatusLimits limits = DirectionLimits(c.interval, c.warn, c.crit);
    EXPECT_EQ(limits.warnAfter, c.warnAfter);
    EXPECT_EQ(limits.critAfter, c.critAfter);
  }
}

TEST(StatusLimits, MinutesAreWholePositiveNumbers) {
  EXPECT_EQ(ParseStatusMinutes("1"), 1);
  EXPECT_EQ(ParseStatusMinutes("1440"), 1440);
  // A sign, a space, a unit or a fraction refuses the whole text instead of being skipped or cut
  // off, and so does a number that is too large.
  for (const char* text : {"", "0", "-5", "+5", "5m", "1.5", " 5", "abc", "9999999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseStatusMinutes(text), std::nullopt);
  }
}

// A DOWN status whose counters fit its outcome: only a partial cycle has a failed file, and any
// outcome but Ok stands for three failures in a row. The last cycle ends 60 s ago whatever
// lastOkAgo says, so the age of the last success can be set apart from it.
CycleStatus Status(CycleOutcome outcome, std::optional<seconds> lastOkAgo, seconds firstAgo) {
  CycleStatus status;
  status.direction = "down";
  status.start = Ago(seconds{65});
  status.end = Ago(seconds{60});
  status.outcome = outcome;
  status.filesMoved = 2;
  status.bytesMoved = 300;
  status.filesFailed = outcome == CycleOutcome::Partial ? 1 : 0;
  status.failedInARow = outcome == CycleOutcome::Ok ? 0 : 3;
  // Left unset without a value, which stands for a direction that has never had a success.
  if (lastOkAgo) status.lastOkEnd = Ago(*lastOkAgo);
  status.firstStart = Ago(firstAgo);
  status.filesMovedTotal = 12;
  status.version = "1.4";
  status.pid = 77;
  return status;
}

// Each outcome against the limits of a 10-minute interval (warning after
// 30 min, critical after 60).
TEST(StatusJudgement, OutcomesAndAgesAgainstTheLimits) {
  const StatusLimits limits = DirectionLimits(10, {}, {});
  struct Case {
    const char* name;
    std::optional<CycleStatus> status;
    std::string statusError;
    int exitCode;
    std::string reason;
  };
  // The first cycle lies a day back, far beyond the critical limit, so a case with a success would
  // turn critical if its age were counted from the first cycle.
  const seconds day = hours(24);
  // A limit is passed only when the age is greater: 30 minutes is still OK and 31 warns. Beyond a
  // limit the age becomes the reason, even for a failed cycle, as "failed long" shows. A success
  // ahead of now counts as 0 minutes old.
  for (const Case& c : {
           Case{"fresh ok", Status(CycleOutcome::Ok, minutes(1), day), "", kCheckOk,
                "last cycle ok, last success 1 min ago"},
           Case{"ok at the warning limit", Status(CycleOutcome::Ok, minutes(30), day), "", kCheckOk,
                "last cycle ok, last success 30 min ago"},
           Case{"old ok", Status(CycleOutcome::Ok, minutes(31), day), "", kCheckWarning,
                "last success 31 min ago (warning after 30 min)"},
           Case{"older ok", Status(CycleOutcome::Ok, minutes(61), day), "", kCheckCritical,
                "last success 61 min ago (critical after 60 min)"},
           Case{"failed", Status(CycleOutcome::Failed, minutes(5), day), "", kCheckWarning,
                "last cycle failed, 3 in a row; last success 5 min ago"},
           Case{"partial", Status(CycleOutcome::Partial, minutes(5), day), "", kCheckWarning,
                "last cycle partial, 1 files failed; last success 5 min ago"},
           Case{"failed long", Status(CycleOutcome::Failed, hours(2), day), "", kCheckCritical,
                "last success 120 min ago (critical after 60 min)"},
           // Never a success: counted from the first cycle.
           Case{"never, lately begun", Status(CycleOutcome::Failed, {}, minutes(20)), "",
                kCheckWarning,
                "last cycle failed, 3 in a row; no success since the first cycle "
                "20 min ago"},
           Case{"never, long begun", Status(CycleOutcome::Failed, {}, hours(3)), "", kCheckCritical,
                "no success since the first cycle 180 min ago (critical after 60 min)"},
           // A clock set back puts the success ahead of now.
           Case{"ahead", Status(CycleOutcome::Ok, -minutes(90), day), "", kCheckOk,
                "last cycle ok, last success 0 min ago"},
           Case{"none", std::nullopt, "", kCheckCritical, "no cycle since the service started"},
           Case{"damaged", std::nullopt, "Status file /s/status-down.json is damaged: x",
                kCheckUnknown, "Status file /s/status-down.json is damaged: x"},
       }) {
    SCOPED_TRACE(c.name);
    // A status error is judged before the missing status: "damaged" has no status either, yet
    // gives unknown and not "no cycle since the service started".
    DirectionStatusInput input{"DOWN", limits, c.status, c.statusError, {}, {}};
    const DirectionStatusReport report = JudgeDirectionStatus(input, kNow);
    EXPECT_EQ(report.exitCode, c.exitCode);
    EXPECT_EQ(report.reason, c.reason);
  }
}

TEST(StatusJudgement, TheWorstDirectionDecidesAndUnknownComesFirst) {
  const auto direction = [](int exitCode) {
    DirectionStatusReport report;
    report.exitCode = exitCode;
    return report;
  };
  // A report without directions is unknown, so a check that looked at nothing does not pass as OK.
  EXPECT_EQ(StatusReport{}.ExitCode(), kCheckUnknown);
  EXPECT_EQ((StatusReport{{direction(kCheckOk), direction(kCheckOk)}}).ExitCode(), kCheckOk);
  EXPECT_EQ((StatusReport{{direction(kCheckWarning), direction(kCheckOk)}}).ExitCode(),
            kCheckWarning);
  EXPECT_EQ((StatusReport{{direction(kCheckWarning), direction(kCheckCritical)}}).ExitCode(),
            kCheckCritical);
  // Unknown outranks critical, whatever the order of the directions' severity in the list before
  // it.
  EXPECT_EQ((StatusReport{{direction(kCheckCritical), direction(kCheckUnknown)}}).ExitCode(),
            kCheckUnknown);
}

// One sample line of the text format: name, labels, value.
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  // Kept as text, so that the tests compare the number exactly as it was printed.
  std::string value;
};

// The Prometheus text format (version 0.0.4) as far as a textfile may use
// it, strictly: every line a HELP, a TYPE or a sample; a metric's HELP and
// TYPE once each, before its samples; each sample of a metric that was
// typed; label values quoted with the format's escapes; no duplicate series.
std::vector<Sample> ParsePrometheus(const std::string& text) {
  // The expressions are static because building a std::regex is costly and the parser runs many
  // times.
  static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) ([^\n]*))");
  static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|untyped))");
  // Group 3 is the text between the braces and group 4 the value. Only plain numbers match, so
  // NaN, Inf or a timestamp after the value is refused.
  static const std::regex sample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([^}]*)\})? (-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?))");
  // The delimiter re is needed because the pattern itself contains )" and would end a plain raw
  // string there.
  static const std::regex label(R"re(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"(,|$))re");
  std::vector<Sample> samples;
  // Each set remembers what has been seen; insert().second is false for a repeated entry, which is
  // how the checks below find duplicates.
  std::set<std::string> helped;
  std::set<std::string> typed;
  std::set<std::string> series;
  std::istringstream lines(text);
  std::string line;
  // getline also returns a last line that has no line end, so the end is checked on the whole
  // text.
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "no line end at the end";
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, help)) {
      EXPECT_TRUE(helped.insert(match[1]).second) << "HELP twice: " << line;
      EXPECT_EQ(typed.count(match[1]), 0U) << "HELP after TYPE: " << line;
    } else if (std::regex_match(line, match, type)) {
      EXPECT_TRUE(typed.insert(match[1]).second) << "TYPE twice: " << line;
    } else if (std::regex_match(line, match, sample)) {
      Sample parsed{match[1], {}, match[4]};
      EXPECT_EQ(typed.count(parsed.name), 1U) << "sample before its TYPE: " << line;
      // Empty when the sample has no braces, and the loop below is then skipped.
      std::string labels = match[3];
      std::smatch pair;
      while (!labels.empty()) {
        // regex_search would skip over text it cannot match, so the match has to begin at position
        // 0. For {d=down} nothing matches, and the break is needed because labels would not get
        // shorter and the loop would not end.
        if (!std::regex_search(labels, pair, label) || pair.position(0) != 0) {
          ADD_FAILURE() << "bad labels: " << line;
          break;
        }
        EXPECT_TRUE(parsed.labels.emplace(pair[1], pair[2]).second) << "label twice: " << line;
        // Cuts off the pair just read with its comma. The match points into labels, so the name
        // and value have to be copied out before this line changes it.
        labels = pair.suffix();
      }
      // The key is the line up to its last space, name and labels without the value: "ftpvarto_x
      // 1" and "ftpvarto_x 2" are the same series.
      EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << "twice: " << line;
      samples.push_back(parsed);
    } else {
      ADD_FAILURE() << "not a line of the format: " << line;
    }
  }
  return samples;
}

// The parser refuses what it must: it can fail.
TEST(PrometheusParser, RefusesBrokenLines) {
  for (const char* text : {
           "ftpvarto_x 1\n",                                   // no TYPE
           "# TYPE ftpvarto_x gauge\nftpvarto_x{d=down} 1\n",  // unquoted label
           "# TYPE ftpvarto_x gauge\nftpvarto_x 1\nftpvarto_x 2\n",
           "# TYPE ftpvarto_x gauge\nftpvarto_x one\n",
           "# TYPE ftpvarto_x gauge\n# TYPE ftpvarto_x gauge\n",
       }) {
    SCOPED_TRACE(text);
    // Collects the failures that the parser reports, so that they count as the expected result and
    // do not fail this test.
    testing::TestPartResultArray failures;
    {
      // Takes the place of the normal reporter until the block ends. The check after the block
      // must stay outside it, or its own failure would be collected too.
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      ParsePrometheus(text);
    }
    EXPECT_GT(failures.size(), 0);
  }
}

// Runs CheckStatus on real files in a state directory and an upload root, with kNow given as the
// present, so no result depends on the time of the run.
class StatusCheckTest : public test::LocalFilesTest {
 protected:
  void SetUp() override {
    // An upload root that can be read but holds nothing to send; without it UP would be unknown in
    // every case that calls Check.
    std::filesystem::create_directories(Utf8Path(uploadRoot_ + kPathSeparator + "Orders"));
  }

  void WaitingFile(const std::string& sub, const std::string& name, seconds age) const {
    const std::string folder = uploadRoot_ + kPathSeparator + sub;
    std::filesystem::create_directories(Utf8Path(folder));
    const std::string path = folder + kPathSeparator + name;
    test::WriteBytes(path, "<a/>");
    // Set after the write, which stamps the file with the real time. The age is counted back from
    // kNow, the moment CheckStatus is given.
    std::filesystem::last_write_time(Utf8Path(path), std::chrono::file_clock::from_sys(kNow - age));
  }

  StatusReport Check(std::optional<int> warn = {}, std::optional<int> crit = {}) const {
    // UP has an interval of 10 minutes and DOWN one of 5, so the default limits are 30/60 and
    // 15/60 minutes. DOWN has no upload root and so reports no waiting files.
    return CheckStatus(stateDir_, {{"UP", 10, uploadRoot_}, {"DOWN", 5, ""}}, warn, crit, kNow);
  }

  void Written(const CycleStatus& status) const { WriteCycleStatus(stateDir_, status); }

  const std::string stateDir_ = PathOf("state");
  const std::string uploadRoot_ = PathOf("up");
};

// Status fills in "down"; the direction has to be changed before writing, as it tells the two
// directions' status files apart.
CycleStatus UpStatus(seconds lastOkAgo) {
  CycleStatus status = Status(CycleOutcome::Ok, lastOkAgo, hours(24));
  status.direction = "up";
  return status;
}

// No status file yet, while both directions are complete.
TEST_F(StatusCheckTest, NoStatusAtAllIsCritical) {
  const StatusReport report = Check();
  ASSERT_EQ(report.directions.size(), 2U);
  EXPECT_EQ(report.ExitCode(), kCheckCritical);
  for (const DirectionStatusReport& direction : report.directions) {
    EXPECT_EQ(direction.exitCode, kCheckCritical);
    EXPECT_EQ(direction.reason, "no cycle since the service started");
  }
  // Only UP counts waiting files, so the DOWN part ends after its reason.
  EXPECT_EQ(StatusSummary(report),
            "FTPVARTO CRITICAL - UP: no cycle since the service started, 0 files waiting; DOWN: "
            "no cycle since the service started");
}

// Status files written with old times: the thresholds of the options.
TEST_F(StatusCheckTest, OldStatusFilesAgainstTheGivenThresholds) {
  Written(UpStatus(minutes(50)));
  Written(Status(CycleOutcome::Ok, minutes(20), hours(24)));
  struct Case {
    std::optional<int> warn;
    std::optional<int> crit;
    int up;
    int down;
  };
  // UP is 50 minutes old and DOWN 20. With 10/45, UP is over 45 and critical while DOWN is only
  // over 10. With a critical limit of 15 alone, both are over it, and critical wins where the
  // warning limit is passed too.
  for (const Case& c : {
           // Defaults: UP 30/60 min, DOWN 15/60 min.
           Case{{}, {}, kCheckWarning, kCheckWarning},
           Case{60, 120, kCheckOk, kCheckOk},
           Case{40, {}, kCheckWarning, kCheckOk},
           Case{10, 45, kCheckCritical, kCheckWarning},
           Case{{}, 15, kCheckCritical, kCheckCritical},
       }) {
    // An option that is not given shows as 0 in the label.
    SCOPED_TRACE(testing::Message() << c.warn.value_or(0) << "/" << c.crit.value_or(0));
    const StatusReport report = Check(c.warn, c.crit);
    // Stops the test here if a direction is missing, because the lines below index the list.
    ASSERT_EQ(report.directions.size(), 2U);
    EXPECT_EQ(report.directions[0].exitCode, c.up) << report.directions[0].reason;
    EXPECT_EQ(report.directions[1].exitCode, c.down) << report.directions[1].reason;
  }
}

TEST_F(StatusCheckTest, ADamagedStatusIsUnknownAndNamesTheFile) {
  Written(UpStatus(minutes(1)));
  std::filesystem::create_directories(Utf8Path(stateDir_));
  const std::string down = stateDir_ + kPathSeparator + "status-down.json";
  // The bar stands where a comma or a brace must follow the first member, and the escape sequence
  // after it must not find its way into a message.
  test::WriteBytes(down, "{\"direction\":\"down\"|\x1b[2J}");
  const StatusReport report = Check();
  EXPECT_EQ(report.ExitCode(), kCheckUnknown);
  // Each direction is judged on its own: the damaged DOWN file leaves UP at OK, although the
  // report as a whole is unknown.
  EXPECT_EQ(report.directions[0].exitCode, kCheckOk);
  EXPECT_EQ(report.directions[1].exitCode, kCheckUnknown);
  EXPECT_EQ(report.directions[1].reason,
            "Status file " + down + " is damaged: no ',' or '}' after member \"direction\"");
  // Nothing of the file's bytes reaches the output.
  for (const std::string& printed :
       {StatusReportText(report), StatusReportJson(report), StatusReportPrometheus(report)}) {
    EXPECT_EQ(printed.find('\x1b'), std::string::npos);
  }
}

// A waiting file of a known age; hidden folders, plain files of the root
// and other extensions hold nothing the cycle sends.
TEST_F(StatusCheckTest, WaitingFilesAndTheAgeOfTheOldest) {
  Written(UpStatus(minutes(1)));
  // Three of the six files count: a.xml, b.TXT, whose extension matches in any case, and c.xml.
  // d.pdf and e.xml are older than 90 minutes, so counting either by mistake would change the
  // oldest age as well as the number.
  WaitingFile("Orders", "a.xml", minutes(90));
  WaitingFile("Orders", "b.TXT", seconds{30});
  WaitingFile("Invoices", "c.xml", minutes(5));
  WaitingFile("Orders", "d.pdf", hours(50));
  WaitingFile(".hidden", "e.xml", hours(60));
  // A leading dot does not hide a folder on Windows, so it is marked as hidden too.
  test::MarkHidden(uploadRoot_ + kPathSeparator + ".hidden");
  test::WriteBytes(uploadRoot_ + kPathSeparator + "f.xml", "<a/>");
  const StatusReport report = Check();
  const DirectionStatusReport& up = report.directions[0];
  // Stops before the optional is read, and shows the reason when the folder could not be searched.
  ASSERT_TRUE(up.input.waiting.has_value()) << up.reason;
  EXPECT_EQ(up.input.waiting->files, 3U);
  EXPECT_EQ(up.oldestWaiting, minutes(90));
  // Waiting files alone change no level.
  EXPECT_EQ(up.exitCode, kCheckOk);
  EXPECT_THAT(StatusReportText(report),
              HasSubstr("Files waiting:      3, the oldest 5400 s old\n"));
}

TEST_F(StatusCheckTest, AnUploadRootThatCannotBeReadIsUnknown) {
  Written(UpStatus(minutes(1)));
  // UP has a fresh, good status, so the unknown level can only come from the upload root.
  const StatusReport report = CheckStatus(stateDir_, {{"UP", 10, PathOf("missing")}}, {}, {}, kNow);
  EXPECT_EQ(report.ExitCode(), kCheckUnknown);
  // Only the start is compared, as the rest is the system's own text.
  EXPECT_THAT(report.directions[0].reason,
              StartsWith("Cannot read directory " + PathOf("missing") + ": "));
}

// The three forms of one report: OK for UP, WARNING for a failed DOWN.
TEST_F(StatusCheckTest, TextJsonAndPrometheusOfOneReport) {
  Written(UpStatus(minutes(2)));
  CycleStatus down = Status(CycleOutcome::Failed, minutes(20), hours(24));
  // Accented letters, a bar and quotes: the text report has to show them unchanged, and the JSON
  // has to escape the quotes.
  down.lastError = "Nepodařilo se připojit FTP | \"x\"";
  Written(down);
  WaitingFile("Orders", "a.xml", seconds{120});
  const StatusReport report = Check();
  ASSERT_EQ(report.ExitCode(), kCheckWarning);

  const std::string text = StatusReportText(report);
  // The values after the bar read value;warning;critical;minimum, with ages and limits in seconds:
  // UP's 30 and 60 minutes become 1800 and 3600, and DOWN's 15 become 900. DOWN's 1200 s are over
  // its warning limit, yet the reason names the failed cycle, since the level is the same.
  EXPECT_THAT(text, StartsWith("FTPVARTO WARNING - UP: last cycle ok, last success 2 min ago, 1 "
                               "files waiting; DOWN: last cycle failed, 3 in a row; last success "
                               "20 min ago | up_age=120s;1800;3600;0 up_failures=0;;;0 "
                               "up_moved=2;;;0 up_waiting=1;;;0 up_oldest=120s;;;0 "
                               "down_age=1200s;900;3600;0 down_failures=3;;;0 down_moved=2;;;0\n"));
  EXPECT_THAT(text, HasSubstr("\nDOWN\n"
                              "  Last cycle:         2027-01-02T21:18:55+01:00 to "
                              "2027-01-02T21:19:00+01:00, failed\n"
                              "  Moved:              2 files, 300 bytes; 0 failed\n"
                              "  Failed in a row:    3\n"
                              "  Last success:       2027-01-02T21:00:00+01:00 (1200 s ago)\n"
                              "  Last error:         Nepodařilo se připojit FTP | \"x\"\n"
                              "  Service:            version 1.4, pid 77\n"
                              "  Status:             WARNING: last cycle failed, 3 in a row; last "
                              "success 20 min ago\n"));

  const std::string json = StatusReportJson(report);
  EXPECT_THAT(json,
              StartsWith(R"({"exitCode":1,"status":"WARNING","summary":"FTPVARTO WARNING - )"));
  // The last cycle is embedded exactly as CycleStatusJson writes it, so a change to the status
  // format shows up in this report too.
  EXPECT_THAT(json, HasSubstr(R"({"mode":"DOWN","exitCode":1,"status":"WARNING","reason":"last )"
                              R"(cycle failed, 3 in a row; last success 20 min ago",)"
                              R"("warnAfterSeconds":900,"critAfterSeconds":3600,)"
                              R"("secondsSinceSuccess":1200,"lastCycle":)" +
                              CycleStatusJson(down) + "}"));
  EXPECT_THAT(json, HasSubstr(R"("filesWaiting":1,"oldestWaitingSeconds":120})"));
  EXPECT_EQ(json.back(), '\n');

  std::map<std::string, std::string> values;
  for (const Sample& sample : ParsePrometheus(StatusReportPrometheus(report))) {
    // at() below would throw without the direction label, and a second label would be lost from
    // the key, so exactly one is required.
    ASSERT_EQ(sample.labels.size(), 1U) << sample.name;
    values[sample.name + "/" + sample.labels.at("direction")] = sample.value;
  }
  const std::map<std::string, std::string> expected = {
      {"ftpvarto_last_success_timestamp_seconds/up", std::to_string(1798921200 - 120)},
      {"ftpvarto_last_success_timestamp_seconds/down", std::to_string(1798921200 - 1200)},
      {"ftpvarto_cycle_failures_in_a_row/up", "0"},
      {"ftpvarto_cycle_failures_in_a_row/down", "3"},
      {"ftpvarto_files_moved_total/up", "12"},
      {"ftpvarto_files_moved_total/down", "12"},
      {"ftpvarto_files_waiting/up", "1"},
      {"ftpvarto_oldest_waiting_seconds/up", "120"},
  };
  // Comparing the whole map also catches a sample too many, such as waiting files for DOWN. The
  // time of the last success is in Unix seconds, 120 and 1200 before kNow.
  EXPECT_EQ(values, expected);
  EXPECT_THAT(StatusReportPrometheus(report),
              HasSubstr("# TYPE ftpvarto_files_moved_total counter\n"));
}

// A direction without a status or a success gives no sample it cannot know.
TEST_F(StatusCheckTest, PrometheusLeavesOutWhatIsNotKnown) {
  // DOWN has cycles but no success, and UP has no status file at all.
  CycleStatus never = Status(CycleOutcome::Failed, {}, minutes(10));
  Written(never);
  std::map<std::string, std::string> values;
  for (const Sample& sample : ParsePrometheus(StatusReportPrometheus(Check()))) {
    values[sample.name + "/" + sample.labels.at("direction")] = sample.value;
  }
  // DOWN has no sample for the last success, where a 0 would read as a success in 1970. UP keeps
  // its two waiting values, because an empty upload root was really read and 0 is known.
  const std::map<std::string, std::string> expected = {
      {"ftpvarto_cycle_failures_in_a_row/down", "3"},
      {"ftpvarto_files_moved_total/down", "12"},
      {"ftpvarto_files_waiting/up", "0"},
      {"ftpvarto_oldest_waiting_seconds/up", "0"},
  };
  EXPECT_EQ(values, expected);
}

}  // namespace
}  // namespace varto
