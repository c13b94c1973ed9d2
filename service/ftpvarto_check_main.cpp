// ftpvarto-check: checks the connections of the daemon's config file as its
// cycles make them, and says what it found; exit 0 when every complete
// direction passes, 1 when one fails, 2 for a settings error, 3 for an
// internal error (a report that could not be written included).
#include <cstdio>
#include <string>
#include <vector>

#include "common/check/check_program.hpp"
#include "platform/posix/config_file_key.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ftpvarto-check --config FILE [--json] [--trust UP|DOWN]\n"
    "Connects each complete direction of the config file as the service does, logs in,\n"
    "lists (DOWN) or enters each upload folder (UP); transfers and deletes nothing.\n"
    "--trust UP|DOWN remembers the certificate that direction's server shows now, in\n"
    "place of the one trusted before: only after comparing its SHA-256 with the\n"
    "server's administrator.\n"
    "Exit status: 0 all passed, 1 a direction failed, 2 a settings error,\n"
    "3 an internal error or a report that could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
  const auto options = varto::ParseCheckArguments(std::vector<std::string>(argv + 1, argv + argc),
                                                  /*takesConfig=*/true);
  if (!options) {
    std::fputs(kUsage, stderr);
    return varto::kCheckSettingsError;
  }
  return varto::RunCheckCommand([&] { return varto::OpenConfigFileKey(options->configPath); },
                                "Config file " + options->configPath + " not found", options->json,
                                options->trust, stdout, stderr);
}
