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

struct CheckOptions {
  std::string configPath;
  bool json = false;
  // "--trust UP" or "--trust DOWN": the mode whose server's certificate is
  // remembered in place of the old one; empty without.
  std::string trust;
};

// "--json", "--trust UP|DOWN" (either case), and "--config FILE" where
// `takesConfig`; none for any other
// argument, a missing file name or, where it is taken, no "--config".
std::optional<CheckOptions> ParseCheckArguments(const std::vector<std::string>& arguments,
                                                bool takesConfig);

// The program's run: the settings as the service assembles them, the check
// of each complete direction, and the report on standard output as text or
// JSON. `keyMissing` is the settings error when the key does not exist. What
// the service would report while reading its key files counts as a settings
// error, its warnings as warnings. With `trust` ("UP" or "DOWN"), the
// certificate that direction's server shows now is first remembered for its
// host and port (no login, no password sent), and the report says so. Any
// other error, and a report that cannot be written to `out`, is an internal
// error: its line on `errors`, in the JSON too when asked for, exit
// kCheckUnknown. Returns the exit status (check_report.hpp).
int RunCheckCommand(const ConfigKeyOpener& openKey, const std::string& keyMissing, bool json,
                    const std::string& trust, std::FILE* out, std::FILE* errors);

}  // namespace varto
