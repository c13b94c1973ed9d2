/*
 * Checks how ParseServiceCommand turns the program's arguments into an action and a silent flag,
 * with a table of argument lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scheduler/service_command.hpp"

namespace varto {
namespace {

// No arguments mean a normal run. Order does not matter: "/install" wins although "/uninstall"
// stands before it, and "x" between two switches is passed over without an error. Silence is
// independent of the action, so "/silent" alone gives a silent run.
TEST(ParseServiceCommand, SwitchesInAnyCaseAfterEitherPrefix) {
  struct Case {
    std::vector<std::string> arguments;
    ServiceAction action;
    bool silent;
  };
  const auto install = ServiceAction::Install;
  const auto uninstall = ServiceAction::Uninstall;
  const auto run = ServiceAction::Run;
  for (const Case& c : {
           Case{{}, run, false},
           Case{{"/install"}, install, false},
           Case{{"-INSTALL", "/Silent"}, install, true},
           Case{{"/silent", "x", "-Uninstall"}, uninstall, true},
           // Both: only the install happens.
           Case{{"/uninstall", "/install"}, install, false},
           // Not switches: no prefix, another word, a prefix alone, a
           // doubled prefix.
           Case{{"install", "/installx", "/", "//install", "--silent"}, run, false},
           Case{{"/bogus"}, run, false},
           Case{{"/silent"}, run, true},
       }) {
    // The arguments joined by spaces label a failing case, as the list has no name of its own.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    const ServiceCommand command = ParseServiceCommand(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.silent, c.silent);
  }
}

}  // namespace
}  // namespace varto
