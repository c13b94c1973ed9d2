/*
 * Turns the command line into options, loads the settings, runs either the connection check or the
 * status check, then prints one report and returns the exit status. RunCheckCommand drives it:
 * with "--status" it goes through RunStatus, otherwise through RunCheck, and both load the
 * settings by way of LoadCheckSettings. Problems travel in a CheckReport, where ReportedEvents
 * also puts what the loading reports. ParseCheckArguments has to come first, since the later
 * functions take the combination of options as already checked.
 */
#include "common/check/check_program.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <tuple>

#include "common/base/event_sink.hpp"
#include "common/base/secure_wipe.hpp"
#include "common/base/text_case.hpp"
#include "common/base/text_number.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/check/check_report.hpp"
#include "common/check/check_report_json.hpp"
#include "common/check/check_report_text.hpp"
#include "common/check/connection_check.hpp"
#include "common/check/status_check.hpp"
#include "common/check/status_report_print.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/secret_warnings.hpp"
#include "common/config/setting_names.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/server_trust.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

// What the service's start reports goes into the check's report.
class ReportedEvents final : public EventSink {
 public:
  explicit ReportedEvents(CheckReport& report) : report_(report) {}
  // An error reported here does not stop the loading by itself, but it leaves settingsErrors
  // non-empty, and CheckReport::ExitCode then gives kCheckUnknown even when each direction passes.
  void ReportError(const std::string& message) override {
    report_.settingsErrors.push_back(message);
  }
  void ReportWarning(const std::string& message) override { report_.warnings.push_back(message); }

 private:
  // Held by reference, so the report must outlive this sink.
  CheckReport& report_;
};

}  // namespace

std::optional<CheckOptions> ParseCheckArguments(const std::vector<std::string>& arguments,
                                                bool takesConfig) {
  CheckOptions options;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    // A threshold option at the very end has no value; it then matches no branch and falls to the
    // refusal below.
    const bool valued = index + 1 < arguments.size();
    if (arguments[index] == "--json") {
      options.json = true;
    } else if (arguments[index] == "--status") {
      options.status = true;
    } else if (arguments[index] == "--prometheus") {
      options.prometheus = true;
    } else if ((arguments[index] == "--warn-after" || arguments[index] == "--crit-after") &&
               valued) {
      const std::optional<int> minutes = ParseStatusMinutes(arguments[index + 1]);
      if (!minutes) return std::nullopt;
      (arguments[index] == "--warn-after" ? options.warnAfter : options.critAfter) = minutes;
      // Steps over the value just read; otherwise the loop would take the number for an unknown
      // option and refuse the whole line.
      ++index;
    } else if (arguments[index] == "--trust" && index + 1 < arguments.size() &&
               (UpperCaseAscii(arguments[index + 1]) == kModeUp ||
                UpperCaseAscii(arguments[index + 1]) == kModeDown)) {
      // Stored in upper case, so "--trust down" gives "DOWN": TrustServerShownNow compares the
      // mode with kModeUp as it stands.
      options.trust = UpperCaseAscii(arguments[++index]);
    } else if (takesConfig && arguments[index] == "--config" && index + 1 < arguments.size()) {
      options.configPath = arguments[++index];
    } else {
      return std::nullopt;
    }
  }
  if (takesConfig && options.configPath.empty()) return std::nullopt;
  // A threshold counts as given once it holds a value, zero included, so without "--status" it is
  // refused whatever its number.
  const bool statusOptions = options.prometheus || options.warnAfter || options.critAfter;
  if ((statusOptions && !options.status) || (options.status && !options.trust.empty()) ||
      (options.json && options.prometheus)) {
    return std::nullopt;
  }
  return options;
}

namespace {

// The settings as the service assembles them; false, with the report's
// settings error, when they cannot be read.
bool LoadCheckSettings(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                       ReportedEvents& events, CheckReport& report, Settings& settings) {
  // LoadSettings fills this in, but the check has no use for it.
  std::string servicePath;
  try {
    if (!LoadSettings(openKey, events, settings, servicePath)) {
      report.settingsErrors.push_back(keyMissing);
      return false;
    }
  } catch (const std::bad_alloc&) {
    throw;  // ours, not the settings'
  } catch (const std::exception& error) {
    report.settingsErrors.emplace_back(error.what());
    return false;
  }
  return true;
}

CheckReport RunCheck(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                     TlsConnector& connector, CertificateJudge& judge, std::chrono::sys_seconds now,
                     const std::string& trust) {
  CheckReport report;
  ReportedEvents events(report);
  Settings settings;
  // Declared after the settings and so destroyed before them: the wipe still finds them alive, on
  // each return below and when an exception passes through.
  const WipeAtExit wipeSettings(settings);
  if (!LoadCheckSettings(openKey, keyMissing, events, report, settings)) return report;
  WarnOfReadableSecrets(settings, events);
  // Comes before the check, so that CheckDirections already judges the server against the
  // certificate just remembered.
  if (!trust.empty()) {
    try {
      report.warnings.push_back(TrustServerShownNow(settings, connector, trust, now));
    } catch (const std::exception& error) {
      // A failed "--trust" ends the run here: no direction is checked, and the settings error
      // makes the exit status 3.
      report.settingsErrors.push_back("Cannot trust the " + trust + " server: " + error.what());
      return report;
    }
  }
  report.directions = CheckDirections(settings, connector, judge, now);
  if (report.directions.empty()) {
    report.settingsErrors.emplace_back("Neither UP nor DOWN has all its settings");
  }
  return report;
}

// The status of each complete direction, or the settings errors that keep
// it from being told (in `settingsReport`, then UNKNOWN).
std::optional<StatusReport> RunStatus(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                                      const CheckOptions& options, CheckReport& settingsReport) {
  ReportedEvents events(settingsReport);
  Settings settings;
  const WipeAtExit wipeSettings(settings);
  if (!LoadCheckSettings(openKey, keyMissing, events, settingsReport, settings)) {
    return std::nullopt;
  }
  std::vector<StatusDirection> directions;
  for (const auto& [mode, done, interval] :
       {std::tuple{kModeUp, setting::kDoUp, setting::kIntervalUp},
        std::tuple{kModeDown, setting::kDoDown, setting::kIntervalDown}}) {
    if (GetSetting(settings, done) != "1") continue;
    // As the worker reads it.
    const int minutes = ParseInt32(GetSetting(settings, interval)).value_or(10);
    // The upload root goes with UP alone; DOWN gets an empty string, having no upload folder to
    // look into.
    directions.push_back(
        {mode, minutes < 0 ? 0 : minutes,
         mode == std::string(kModeUp) ? GetSetting(settings, setting::kRoot) : std::string()});
  }
  if (directions.empty()) {
    settingsReport.settingsErrors.emplace_back("Neither UP nor DOWN has all its settings");
    return std::nullopt;
  }
  return CheckStatus(StateDirectorySetting(settings), directions, options.warnAfter,
                     options.critAfter,
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// What a settings error of the status run prints: Prometheus' form takes
// it as comments, which a reader of the format skips.
std::string SettingsErrorsPrinted(const CheckReport& report, const CheckOptions& options) {
  if (options.json) return CheckReportJson(report);
  if (!options.prometheus) return CheckReportText(report);
  std::string printed;
  for (const std::string& error : report.settingsErrors) {
    printed += "# Settings error: " + PrintableText(error) + "\n";
  }
  return printed;
}

}  // namespace

int RunCheckCommand(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                    const CheckOptions& options, std::FILE* out, std::FILE* errors) {
  CheckReport report;
  std::string printed;
  // Stays UNKNOWN when RunStatus returns nothing, as that branch sets only the text.
  int exitCode = kCheckUnknown;
  try {
    if (options.status) {
      if (const auto status = RunStatus(openKey, keyMissing, options, report)) {
        printed = options.json         ? StatusReportJson(*status)
                  : options.prometheus ? StatusReportPrometheus(*status)
                                       : StatusReportText(*status);
        exitCode = status->ExitCode();
      } else {
        printed = SettingsErrorsPrinted(report, options);
      }
    } else {
      const auto connector = MakeTlsConnector();
      const auto judge = MakeCertificateJudge();
      report = RunCheck(openKey, keyMissing, *connector, *judge,
                        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
                        options.trust);
    }
  } catch (const std::exception& error) {
    // Starts over with an empty report, so results gathered before the exception are not shown as
    // if the run had finished; with internalError set, ExitCode gives kCheckUnknown.
    report = CheckReport{};
    report.internalError = error.what();
  } catch (...) {
    report = CheckReport{};
    report.internalError = "unknown error";
  }
  if (!report.internalError.empty()) {
    std::fprintf(errors, "ftpvarto-check: internal error: %s\n",
                 PrintableText(report.internalError).c_str());
  }
  // A status run already has its text and exit code, so they are replaced only when an internal
  // error cut it short. A connection check gets both here in either case.
  if (!options.status || !report.internalError.empty()) {
    // Text: the internal error goes to standard error only; JSON carries it.
    printed = options.json ? CheckReportJson(report) : CheckReportText(report);
    exitCode = report.ExitCode();
  }
  // Cleared so that a write failure that sets no errno is told as "write error" and not with the
  // reason of some earlier call.
  errno = 0;
  // The flush belongs to the test: fwrite may only fill the buffer, and a full disk would then
  // show up after the exit status was already chosen.
  const bool written = std::fwrite(printed.data(), 1, printed.size(), out) == printed.size() &&
                       std::fflush(out) == 0 && std::ferror(out) == 0;
  if (!written) {
    // Kept at once, because the calls that print the message may change errno.
    const int failure = errno;
    std::fprintf(errors, "ftpvarto-check: cannot write the report: %s\n",
                 failure != 0 ? std::generic_category().message(failure).c_str() : "write error");
    return kCheckUnknown;
  }
  return exitCode;
}

}  // namespace varto
