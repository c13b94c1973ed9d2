// ftpvarto-check: checks the connections of the daemon's config file as its
// cycles make them, and says what it found; its exit status is a monitoring
// plugin's (check_report.hpp).
#include <cstdio>
#include <string>
#include <vector>

#include "common/check/check_program.hpp"
#include "platform/posix/config_file_key.hpp"

namespace {

// The program's own lines; the options' lines are the check's.
constexpr const char* kUsageHead =
    "usage: ftpvarto-check --config FILE [--json] [--trust UP|DOWN]\n"
    "       ftpvarto-check --config FILE --status [--json|--prometheus]\n"
    "                      [--warn-after MINUTES] [--crit-after MINUTES]\n"
    "Connects each complete direction of the config file as the service does, logs in,\n"
    "lists (DOWN) or enters each upload folder (UP); transfers and deletes nothing.\n";

}  // namespace

int main(int argc, char** argv) {
  const auto options = varto::ParseCheckArguments(std::vector<std::string>(argv + 1, argv + argc),
                                                  /*takesConfig=*/true);
  if (!options) {
    std::fputs((std::string(kUsageHead) + varto::kCheckOptionsUsage).c_str(), stderr);
    return varto::kCheckUnknown;
  }
  return varto::RunCheckCommand([&] { return varto::OpenConfigFileKey(options->configPath); },
                                "Config file " + options->configPath + " not found", *options,
                                stdout, stderr);
}
