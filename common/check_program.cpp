/*
 * Parses the command line of a connection check and runs the check, printing one report as text or
 * JSON. The run loads the settings, warns of readable secrets, trusts a server if asked to, then
 * checks the directions; the load comes first because each later step works on the settings it
 * fills. Expected failures are written into the report, which also gives the exit code, while an
 * exception that escapes the run goes to stderr instead.
 */
#include "common/check_program.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

#include "common/certificate_judge.hpp"
#include "common/check_report.hpp"
#include "common/check_report_json.hpp"
#include "common/check_report_text.hpp"
#include "common/connection_check.hpp"
#include "common/event_sink.hpp"
#include "common/load_settings.hpp"
#include "common/secret_warnings.hpp"
#include "common/secure_wipe.hpp"
#include "common/setting_names.hpp"
#include "common/text_case.hpp"
#include "common/tls_stream.hpp"

namespace varto {
namespace {

// What the service's start reports goes into the check's report.
class ReportedEvents final : public EventSink {
 public:
  explicit ReportedEvents(CheckReport& report) : report_(report) {}
  void ReportError(const std::string& message) override {
    report_.settingsErrors.push_back(message);
  }
  void ReportWarning(const std::string& message) override { report_.warnings.push_back(message); }

 private:
  // Held by reference, so the report must outlive the sink; RunCheck declares the report first for
  // that reason.
  CheckReport& report_;
};

}  // namespace

// Gives nothing for an unknown argument, for an option whose value is absent or, when a config
// file is taken, for a missing config path. {"--trust", "up"} gives trust "UP"; {"--trust"} alone
// matches no branch and is refused.
std::optional<CheckOptions> ParseCheckArguments(const std::vector<std::string>& arguments,
                                                bool takesConfig) {
  CheckOptions options;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (arguments[index] == "--json") {
      options.json = true;
    } else if (arguments[index] == "--trust" && index + 1 < arguments.size() &&
               (UpperCase(arguments[index + 1]) == kModeUp ||
                UpperCase(arguments[index + 1]) == kModeDown)) {
      options.trust = UpperCase(arguments[++index]);
    } else if (takesConfig && arguments[index] == "--config" && index + 1 < arguments.size()) {
      options.configPath = arguments[++index];
    } else {
      return std::nullopt;
    }
  }
  if (takesConfig && options.configPath.empty()) return std::nullopt;
  return options;
}

namespace {

CheckReport RunCheck(const ConfigKeyOpener& openKey, const std::string& keyMissing,
                     TlsConnector& connector, CertificateJudge& judge, std::chrono::sys_seconds now,
                     const std::string& trust) {
  CheckReport report;
  ReportedEvents events(report);
  Settings settings;
  // Set up before the load, so that the early returns below also wipe whatever passwords were read
  // by then.
  const WipeAtExit wipeSettings(settings);
  std::string servicePath;
  try {
    if (!LoadSettings(openKey, events, settings, servicePath)) {
      report.settingsErrors.push_back(keyMissing);
      return report;
    }
  } catch (const std::exception& error) {
    report.settingsErrors.emplace_back(error.what());
    return report;
  }
  WarnOfReadableSecrets(settings, events);
  if (!trust.empty()) {
    try {
      report.warnings.push_back(TrustServerShownNow(settings, connector, trust, now));
    } catch (const std::exception& error) {
      // A failed trust step ends the run before a direction is checked.
      report.settingsErrors.push_back("Cannot trust the " + trust + " server: " + error.what());
      return report;
    }
  }
  report.directions = CheckDirections(settings, connector, judge, now);
  // Without this the report would show no checked direction and give no reason for it.
  if (report.directions.empty()) {
    report.settingsErrors.emplace_back("Neither UP nor DOWN has all its settings");
  }
  return report;
}

}  // namespace

int RunCheckCommand(const ConfigKeyOpener& openKey, const std::string& keyMissing, bool json,
                    const std::string& trust) {
  try {
    const auto connector = MakeTlsConnector();
    const auto judge = MakeCertificateJudge();
    // The clock is cut to whole seconds, since RunCheck takes no finer time: 12.9 s becomes 12 s.
    const CheckReport report =
        RunCheck(openKey, keyMissing, *connector, *judge,
                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()), trust);
    const std::string printed = json ? CheckReportJson(report) : CheckReportText(report);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    return report.ExitCode();
  } catch (const std::exception& error) {
    // Goes to stderr, as stdout is kept for the report that a program may be reading as JSON.
    std::fprintf(stderr, "ftpvarto-check: %s\n", error.what());
    return kCheckFailed;
  }
}

}  // namespace varto
