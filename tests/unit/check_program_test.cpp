#include "common/check_program.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/check_report.hpp"

namespace varto {
namespace {

TEST(CheckArguments, TakesJsonAndTheConfigWhereItIsTaken) {
  struct Case {
    std::vector<std::string> arguments;
    bool takesConfig;
    std::optional<std::string> config;  // none: a usage error
    bool json;
    std::string trust = {};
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
           Case{{"--trust", "UP"}, false, "", false, "UP"},
           Case{{"--config", "f", "--trust", "down", "--json"}, true, "f", true, "DOWN"},
           Case{{"--trust"}, false, std::nullopt, false},
           Case{{"--trust", "SIDEWAYS"}, false, std::nullopt, false},
           Case{{"--trust", "--json"}, false, std::nullopt, false},
       }) {
    const auto options = ParseCheckArguments(c.arguments, c.takesConfig);
    ASSERT_EQ(options.has_value(), c.config.has_value());
    if (!options) continue;
    EXPECT_EQ(options->configPath, *c.config);
    EXPECT_EQ(options->json, c.json);
    EXPECT_EQ(options->trust, c.trust);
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

}  // namespace
}  // namespace varto
