/*
 * Turns the command line into an action and a silent flag, gathering the switches from all
 * arguments before it chooses the action.
 */
#include "common/scheduler/service_command.hpp"

#include <string_view>

#include "common/base/text_case.hpp"
#include "common/config/settings.hpp"

namespace varto {
namespace {

bool IsSwitch(std::string_view argument, std::string_view name) {
  // The empty test must come first: front() of an empty view is undefined.
  if (argument.empty() || (argument.front() != '/' && argument.front() != '-')) return false;
  return SameTextAscii(argument.substr(1), name);
}

}  // namespace

ServiceCommand ParseServiceCommand(const std::vector<std::string>& arguments) {
  bool install = false;
  bool uninstall = false;
  ServiceCommand command;
  for (const std::string& argument : arguments) {
    install = install || IsSwitch(argument, "INSTALL");
    uninstall = uninstall || IsSwitch(argument, "UNINSTALL");
    command.silent = command.silent || IsSwitch(argument, "SILENT");
  }
  // Chosen only after the loop, so "/UNINSTALL -install" installs just as the reverse order does.
  if (install) {
    command.action = ServiceAction::Install;
  } else if (uninstall) {
    command.action = ServiceAction::Uninstall;
  }
  return command;
}

}  // namespace varto
