#pragma once
// What the service program is asked to do by its command line.
#include <string>
#include <vector>

namespace varto {

enum class ServiceAction { Run, Install, Uninstall };

struct ServiceCommand {
  ServiceAction action = ServiceAction::Run;
  bool silent = false;  // no box on success
};

// The switches INSTALL, UNINSTALL and SILENT, each after "/" or "-", in any
// letter case and any position; INSTALL wins over UNINSTALL. Any other
// argument is not a switch and changes nothing.
ServiceCommand ParseServiceCommand(const std::vector<std::string>& arguments);

}  // namespace varto
