#include "common/check_program.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/check_report.hpp"
#include "common/check_report_text.hpp"

namespace varto {
namespace {

TEST(CheckArguments, TakesJsonAndTheConfigWhereItIsTaken) {
  struct Case {
    std::vector<std::string> arguments;
    bool takesConfig;
    std::optional<std::string> config;  // none: a usage error
    bool json;
  };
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
       }) {
    const auto options = ParseCheckArguments(c.arguments, c.takesConfig);
    ASSERT_EQ(options.has_value(), c.config.has_value());
    if (!options) continue;
    EXPECT_EQ(options->configPath, *c.config);
    EXPECT_EQ(options->json, c.json);
  }
}

DirectionReport Direction(std::vector<bool> steps) {
  DirectionReport direction;
  for (const bool passed : steps) direction.steps.push_back({"step", passed, {}});
  return direction;
}

TEST(CheckReport, ExitCodeIsSettingsErrorThenAnyFailure) {
  struct Case {
    std::vector<std::string> settingsErrors;
    std::vector<DirectionReport> directions;
    int exitCode;
  };
  for (const Case& c : {
           Case{{}, {Direction({true, true})}, kCheckPassed},
           Case{{}, {Direction({true}), Direction({true, true, true})}, kCheckPassed},
           Case{{}, {Direction({true}), Direction({true, false})}, kCheckFailed},
           Case{{}, {Direction({})}, kCheckFailed},
           Case{{}, {}, kCheckSettingsError},
           Case{{"Key file up.key not found"}, {Direction({true})}, kCheckSettingsError},
           Case{{"Key file up.key not found"}, {Direction({false})}, kCheckSettingsError},
       }) {
    CheckReport report;
    report.settingsErrors = c.settingsErrors;
    report.directions = c.directions;
    EXPECT_EQ(report.ExitCode(), c.exitCode);
  }
}

// A local folder's name becomes a step's label: one named with escape
// sequences must not repaint the terminal that shows the report.
TEST(CheckReportText, DefusesLabelsAndValues) {
  DirectionReport direction;
  direction.mode = "UP";
  direction.host = "ftp.example\x1b]0;title\x07";
  direction.steps = {{"CWD \x1b[2J\x1b[31mred\r\nResult:      passed", false, "550 \x1b[5mno"}};
  CheckReport report;
  report.directions = {direction};
  const std::string text = CheckReportText(report);
  EXPECT_EQ(text,
            "UP  ftp.example?]0;title?\n"
            "  CWD ?[2J?[31mred??Result:      passed: FAILED: 550 ?[5mno\n"
            "  Result:             FAILED\n");
}

}  // namespace
}  // namespace varto
