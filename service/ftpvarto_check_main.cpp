// ftpvarto-check: checks the connections of the daemon's config file as its
// cycles make them, and says what it found; its exit status is a monitoring
// plugin's (check_report.hpp).
#include <cstdio>
#include <string>
#include <vector>

#include "common/check/check_program.hpp"
#include "platform/posix/config_file_key.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ftpvarto-check --config FILE [--json] [--trust UP|DOWN]\n"
    "       ftpvarto-check --config FILE --status [--json|--prometheus]\n"
    "                      [--warn-after MINUTES] [--crit-after MINUTES]\n"
    "Connects each complete direction of the config file as the service does, logs in,\n"
    "lists (DOWN) or enters each upload folder (UP); transfers and deletes nothing.\n"
    "--trust UP|DOWN remembers the certificate that direction's server shows now, in\n"
    "place of the one trusted before: only after comparing its SHA-256 with the\n"
    "server's administrator.\n"
    "--status reads the service's status files and the upload folders and connects\n"
    "nowhere: WARNING when the last cycle was not ok or the last success is older\n"
    "than --warn-after (by default three intervals), CRITICAL past --crit-after\n"
    "(six intervals) or with no status at all.\n"
    "Exit status, as monitoring plugins give it: 0 OK; 1 WARNING, a certificate that\n"
    "ends within two weeks or a server that would be trusted on first use; 2 CRITICAL,\n"
    "a direction failed (a changed certificate included); 3 UNKNOWN, a usage or\n"
    "settings error, an internal error or a report that could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
  const auto options = varto::ParseCheckArguments(std::vector<std::string>(argv + 1, argv + argc),
                                                  /*takesConfig=*/true);
  if (!options) {
    std::fputs(kUsage, stderr);
    return varto::kCheckUnknown;
  }
  return varto::RunCheckCommand([&] { return varto::OpenConfigFileKey(options->configPath); },
                                "Config file " + options->configPath + " not found", *options,
                                stdout, stderr);
}
