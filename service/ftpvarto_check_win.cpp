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

// The program's own lines; the options' lines are the check's.
constexpr const char* kUsageHead =
    "usage: ftpvarto-check.exe [--json] [--trust UP|DOWN]\n"
    "       ftpvarto-check.exe --status [--json|--prometheus]\n"
    "                          [--warn-after MINUTES] [--crit-after MINUTES]\n"
    "Connects each complete direction of the service's registry settings as the\n"
    "service does, logs in, lists (DOWN) or enters each upload folder (UP);\n"
    "transfers and deletes nothing.\n";

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) arguments.push_back(varto::win::ToUtf8(argv[index]));
  const auto options = varto::ParseCheckArguments(arguments, /*takesConfig=*/false);
  if (!options) {
    std::fputs((std::string(kUsageHead) + varto::kCheckOptionsUsage).c_str(), stderr);
    return varto::kCheckUnknown;
  }
  // The report is UTF-8 text: names may hold any letter.
  ::SetConsoleOutputCP(CP_UTF8);
  return varto::RunCheckCommand(
      [] { return varto::OpenRegistryConfigKey(); },
      std::string("Registry key HKEY_LOCAL_MACHINE\\") + varto::kConfigKeyPath + " not found",
      *options, stdout, stderr);
}
