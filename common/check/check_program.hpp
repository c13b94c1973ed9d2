#pragma once
// ftpvarto-check on both platforms: its arguments, the settings read as the
// service reads them, the check of each complete direction and the report
// in the form asked for. The mains bring the platform's configuration key.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/check/check_report.hpp"
#include "common/config/config_key.hpp"

namespace varto {

// What the usage text says of the options and the exit status, after each
// program's own lines.
inline constexpr char kCheckOptionsUsage[] =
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

struct CheckOptions {
  std::string configPath;
  bool json = false;
  // "--trust UP" or "--trust DOWN": the mode whose server's certificate is
  // remembered in place of the old one; empty without.
  std::string trust;
  // "--status": the service's status files and the files waiting at the
  // upload sources, judged without any connection (status_check.hpp), with
  // "--warn-after MINUTES" and "--crit-after MINUTES" in place of the
  // defaults, and "--prometheus" for Prometheus' text format.
  bool status = false;
  bool prometheus = false;
  std::optional<int> warnAfter;
  std::optional<int> critAfter;
};

// "--json", "--trust UP|DOWN" (either case), "--status" with its options,
// and "--config FILE" where `takesConfig`; none for any other argument, a
// missing value, thresholds that are not whole minutes, the status options
// without "--status", "--status" with "--trust", "--json" with
// "--prometheus", or, where it is taken, no "--config".
std::optional<CheckOptions> ParseCheckArguments(const std::vector<std::string>& arguments,
                                                bool takesConfig);

// The program's run: the settings as the service assembles them, then with
// `options.status` the status of each complete direction, else the check of
// each complete direction; the report on standard output as text, JSON or
// (status) Prometheus' text. `keyMissing` is the settings error when the key does not exist. What
// the service would report while reading its key files counts as a settings
// error, its warnings as warnings. With `trust` ("UP" or "DOWN"), the
// certificate that direction's server shows now is first remembered for its
// host and port (no login, no password sent), and the report says so. Any
// other error, and a report that cannot be written to `out`, is an internal
// error: its line on `errors`, in the JSON too when asked for, exit
// kCheckUnknown. Returns the exit status (check_report.hpp).
int RunCheckCommand(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                    const CheckOptions& options, std::FILE* out, std::FILE* errors);

}  // namespace varto
