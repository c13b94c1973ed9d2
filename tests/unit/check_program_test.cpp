/*
 * Checks what the check command accepts, prints and returns. Argument lists go through
 * ParseCheckArguments, which gives either options or nothing for a usage error. Reports are then
 * put together by hand, with Direction and WithCertificate, to see how ExitCode ranks problems and
 * how CheckReportText renders hostile text. Last, RunCheckCommand runs whole against key openers
 * that return nothing or throw, and against streams that can or cannot be written, with both
 * outputs read back from real files.
 */
#include "common/check/check_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/check/check_report.hpp"
#include "common/check/check_report_text.hpp"
#include "common/config/config_key.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

// The config path is required where it is taken and refused where it is not; in the second case
// the parsed path is the empty string.
TEST(CheckArguments, TakesJsonAndTheConfigWhereItIsTaken) {
  struct Case {
    std::vector<std::string> arguments;
    bool takesConfig;
    std::optional<std::string> config;  // none: a usage error
    bool json;
    std::string trust = {};
  };
  // Option names are matched with their case, so "--JSON" is refused, while the value of --trust
  // may be in any case: "down" comes back as "DOWN". Another option's name cannot serve as that
  // value, as "--trust --json" shows. For the refused rows the json column is not looked at.
  for (const Case& c : {
           Case{{"--config", "/etc/f.conf"}, true, "/etc/f.conf", false},
           Case{{"--json", "--config", "f"}, true, "f", true},
           Case{{"--config", "f", "--json"}, true, "f", true},
           Case{{"--json"}, true, std::nullopt, false},
           Case{{"--config"}, true, std::nullopt, false},
           Case{{}, true, std::nullopt, false},
           Case{{}, false, "", false},
           Case{{"--json"}, false, "", true},
           Case{{"--config", "f"}, false, std::nullopt, false},
           Case{{"--JSON"}, false, std::nullopt, false},
           Case{{"/json"}, false, std::nullopt, false},
           Case{{"--trust", "UP"}, false, "", false, "UP"},
           Case{{"--config", "f", "--trust", "down", "--json"}, true, "f", true, "DOWN"},
           Case{{"--trust"}, false, std::nullopt, false},
           Case{{"--trust", "SIDEWAYS"}, false, std::nullopt, false},
           Case{{"--trust", "--json"}, false, std::nullopt, false},
       }) {
    const auto options = ParseCheckArguments(c.arguments, c.takesConfig);
    // An assertion that ends the test, because the checks below read the options and *c.config,
    // which both have to be present.
    ASSERT_EQ(options.has_value(), c.config.has_value());
    if (!options) continue;
    EXPECT_EQ(options->configPath, *c.config);
    EXPECT_EQ(options->json, c.json);
    EXPECT_EQ(options->trust, c.trust);
  }
}

// The status options: only with --status, thresholds in whole minutes, one
// form of output.
TEST(CheckArguments, TakesTheStatusOptionsOnlyWithStatus) {
  // A threshold that was not given must stay empty instead of turning into a number, so that the
  // caller can tell the difference.
  struct Case {
    std::vector<std::string> arguments;
    bool parsed;
    std::optional<int> warnAfter = std::nullopt;
    std::optional<int> critAfter = std::nullopt;
    bool prometheus = false;
  };
  // The thresholds run from 1 to 999999: the rows take the upper end and refuse 0 and 1000000 on
  // either side of the range. --json and --prometheus exclude each other, and --trust does not go
  // with --status.
  for (const Case& c : {
           Case{{"--status"}, true},
           Case{{"--status", "--prometheus", "--warn-after", "20", "--crit-after", "90"},
                true,
                20,
                90,
                true},
           Case{{"--status", "--json", "--crit-after", "999999"}, true, std::nullopt, 999999},
           Case{{"--prometheus"}, false},
           Case{{"--warn-after", "20"}, false},
           Case{{"--status", "--json", "--prometheus"}, false},
           Case{{"--status", "--warn-after", "soon"}, false},
           Case{{"--status", "--warn-after"}, false},
           Case{{"--status", "--crit-after", "0"}, false},
           Case{{"--status", "--crit-after", "1000000"}, false},
           Case{{"--status", "--trust", "UP"}, false},
       }) {
    const auto options = ParseCheckArguments(c.arguments, false);
    ASSERT_EQ(options.has_value(), c.parsed) << c.arguments.size();
    if (!options) continue;
    EXPECT_TRUE(options->status);
    EXPECT_EQ(options->warnAfter, c.warnAfter);
    EXPECT_EQ(options->critAfter, c.critAfter);
    EXPECT_EQ(options->prometheus, c.prometheus);
  }
}

CheckOptions JsonOrText(bool json) {
  CheckOptions options;
  options.json = json;
  return options;
}

// One step for each flag, with the same label and no detail, since the exit code depends on the
// flags. An empty list gives a direction in which nothing was tried.
DirectionReport Direction(std::vector<bool> steps) {
  DirectionReport direction;
  for (const bool passed : steps) direction.steps.push_back({"step", passed, {}});
  return direction;
}

// A direction whose server showed a certificate with that many days left.
DirectionReport WithCertificate(DirectionReport direction, std::int64_t daysLeft,
                                bool firstUse = false) {
  // The certificate is absent until emplaced, so this has to come before its fields are set. The
  // direction was taken by value, which leaves the caller's own report without a certificate.
  direction.certificate.emplace();
  direction.certificate->daysLeft = daysLeft;
  direction.certificate->wouldBeTrustedOnFirstUse = firstUse;
  return direction;
}

// As monitoring plugins: UNKNOWN for what keeps the check from telling,
// then CRITICAL for a failed direction, then WARNING for what wants the
// administrator soon.
TEST(CheckReport, ExitCodeIsUnknownThenCriticalThenWarning) {
  struct Case {
    std::vector<std::string> settingsErrors;
    std::vector<DirectionReport> directions;
    std::string internalError;
    int exitCode;
  };
  const DirectionReport passed = Direction({true, true});
  const DirectionReport failed = Direction({true, false});
  // The warning starts below 14 days: 14 left is still OK, 13 is not, and -2, already expired,
  // also only warns if the steps passed. Trust on first use warns even with 400 days left. A
  // direction without steps counts as failed, but a report without directions is unknown. Settings
  // errors and internal errors outrank a passed or failed direction.
  for (const Case& c : {
           Case{{}, {passed}, "", kCheckOk},
           Case{{}, {Direction({true}), Direction({true, true, true})}, "", kCheckOk},
           Case{{}, {WithCertificate(passed, 14)}, "", kCheckOk},
           Case{{}, {WithCertificate(passed, 13)}, "", kCheckWarning},
           Case{{}, {WithCertificate(passed, -2)}, "", kCheckWarning},
           Case{{}, {passed, WithCertificate(passed, 400, true)}, "", kCheckWarning},
           Case{{}, {Direction({true}), failed}, "", kCheckCritical},
           Case{{}, {WithCertificate(failed, 3, true)}, "", kCheckCritical},
           Case{{}, {Direction({})}, "", kCheckCritical},
           Case{{}, {}, "", kCheckUnknown},
           Case{{"Key file up.key not found"}, {passed}, "", kCheckUnknown},
           Case{{"Key file up.key not found"}, {failed}, "", kCheckUnknown},
           Case{{}, {}, "std::bad_alloc", kCheckUnknown},
           Case{{}, {passed}, "std::bad_alloc", kCheckUnknown},
       }) {
    CheckReport report;
    report.settingsErrors = c.settingsErrors;
    report.directions = c.directions;
    report.internalError = c.internalError;
    EXPECT_EQ(report.ExitCode(), c.exitCode);
  }
}

// A local folder's name becomes a step's label: one named with escape
// sequences must not repaint the terminal that shows the report.
TEST(CheckReportText, DefusesLabelsAndValues) {
  DirectionReport direction;
  direction.mode = "UP";
  direction.host = "ftp.example\x1b]0;title\x07";
  // The label tries to forge a "Result: passed" line of its own by means of a line break.
  direction.steps = {{"CWD \x1b[2J\x1b[31mred\r\nResult:      passed", false, "550 \x1b[5mno"}};
  CheckReport report;
  report.directions = {direction};
  const std::string text = CheckReportText(report);
  EXPECT_EQ(text,
            "UP  ftp.example?]0;title?\n"
            "  CWD ?[2J?[31mred??Result:      passed: FAILED: 550 ?[5mno\n"
            "  Result:             FAILED\n");
}

// The whole of a file written through a FILE*.
std::string ReadBack(std::FILE* file) {
  // Going back to the start is also what C requires between writing to a stream and reading from
  // it.
  std::rewind(file);
  std::string text;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct ClosedFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, ClosedFile>;

TEST(CheckCommand, InternalErrorsAndUnwrittenReportsExitThree) {
  // The three ways to fail: no key, which is reported with the text given to RunCheckCommand; a
  // runtime_error, which becomes a settings error; and bad_alloc, which becomes an internal error.
  const ConfigKeyOpener missing = [] { return std::unique_ptr<ConfigKey>(); };
  const ConfigKeyOpener outOfMemory = []() -> std::unique_ptr<ConfigKey> {
    throw std::bad_alloc();
  };
  const ConfigKeyOpener unreadable = []() -> std::unique_ptr<ConfigKey> {
    throw std::runtime_error("Cannot open file f.conf");
  };
  struct Case {
    // Refers to the named openers above, which outlive the table; do not put a temporary here.
    const ConfigKeyOpener& opener;
    bool json;
    bool writable;
    int status;
    // Only the beginning of the expected output, so the JSON rows need not spell out the rest of
    // the report.
    std::string printed;  // empty: nothing printed
    std::string error;    // empty: nothing on the error stream
  };
  const std::string cannotWrite = "ftpvarto-check: cannot write the report: ";
  for (
      const Case& c : {
          Case{missing, true, true, kCheckUnknown,
               R"({"exitCode":3,"passed":false,"settingsErrors":["Key missing"],)", ""},
          Case{unreadable, false, true, kCheckUnknown, "Settings error: Cannot open file f.conf\n",
               ""},
          Case{
              outOfMemory, true, true, kCheckUnknown,
              R"({"exitCode":3,"passed":false,"internalError":"std::bad_alloc","settingsErrors":[],)",
              "ftpvarto-check: internal error: std::bad_alloc\n"},
          Case{outOfMemory, false, true, kCheckUnknown, "",
               "ftpvarto-check: internal error: std::bad_alloc\n"},
          Case{missing, false, false, kCheckUnknown, "", cannotWrite},
          Case{missing, true, false, kCheckUnknown, "", cannotWrite},
          Case{outOfMemory, true, false, kCheckUnknown, "",
               "ftpvarto-check: internal error: std::bad_alloc\n" + cannotWrite},
      }) {
    SCOPED_TRACE(c.printed + c.error);
    const std::string path = test::MakeScratchDirectory() + "/report.txt";
    // The file must exist before it can be opened with "rb", so it is created here and closed
    // again at once.
    ASSERT_TRUE(File(std::fopen(path.c_str(), "wb")));
    // Not writable: a stream opened for reading only, where every write fails.
    const File out(std::fopen(path.c_str(), c.writable ? "w+b" : "rb"));
    const File errors(std::tmpfile());
    ASSERT_TRUE(out && errors);
    EXPECT_EQ(RunCheckCommand(c.opener, "Key missing", JsonOrText(c.json), out.get(), errors.get()),
              c.status);
    const std::string printed = ReadBack(out.get());
    // An empty prefix would match any output, so the rows that expect nothing need a comparison of
    // their own.
    if (c.printed.empty()) {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(printed.substr(0, c.printed.size()), c.printed);
    }
    const std::string error = ReadBack(errors.get());
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    }
    // The row's text ends where the system's reason begins, and that differs between platforms; it
    // is only required that something follows.
    if (!c.writable) {
      EXPECT_GT(error.size(), c.error.size()) << "no reason given";
    }
  }
}

}  // namespace
}  // namespace varto
