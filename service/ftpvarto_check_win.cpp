// ftpvarto-check.exe: checks the connections of the service's registry
// settings as its cycles make them, and says what it found on the console;
// its exit status is a monitoring plugin's (check_report.hpp).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/check/check_program.hpp"
#include "platform/win/registry_key.hpp"
#include "platform/win/wide_text.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ftpvarto-check.exe [--json] [--trust UP|DOWN]\n"
    "       ftpvarto-check.exe --status [--json|--prometheus]\n"
    "                          [--warn-after MINUTES] [--crit-after MINUTES]\n"
    "Connects each complete direction of the service's registry settings as the\n"
    "service does, logs in, lists (DOWN) or enters each upload folder (UP);\n"
    "transfers and deletes nothing.\n"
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

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) arguments.push_back(varto::win::ToUtf8(argv[index]));
  const auto options = varto::ParseCheckArguments(arguments, /*takesConfig=*/false);
  if (!options) {
    std::fputs(kUsage, stderr);
    return varto::kCheckUnknown;
  }
  // The report is UTF-8 text: names may hold any letter.
  ::SetConsoleOutputCP(CP_UTF8);
  return varto::RunCheckCommand(
      [] { return varto::OpenRegistryConfigKey(); },
      std::string("Registry key HKEY_LOCAL_MACHINE\\") + varto::kConfigKeyPath + " not found",
      *options, stdout, stderr);
}
