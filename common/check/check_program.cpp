#include "common/check/check_program.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

#include "common/base/event_sink.hpp"
#include "common/base/secure_wipe.hpp"
#include "common/base/text_case.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/check/check_report.hpp"
#include "common/check/check_report_json.hpp"
#include "common/check/check_report_text.hpp"
#include "common/check/connection_check.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/secret_warnings.hpp"
#include "common/config/setting_names.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"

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
  CheckReport& report_;
};

}  // namespace

std::optional<CheckOptions> ParseCheckArguments(const std::vector<std::string>& arguments,
                                                bool takesConfig) {
  CheckOptions options;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (arguments[index] == "--json") {
      options.json = true;
    } else if (arguments[index] == "--trust" && index + 1 < arguments.size() &&
               (UpperCaseAscii(arguments[index + 1]) == kModeUp ||
                UpperCaseAscii(arguments[index + 1]) == kModeDown)) {
      options.trust = UpperCaseAscii(arguments[++index]);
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
  const WipeAtExit wipeSettings(settings);
  std::string servicePath;
  try {
    if (!LoadSettings(openKey, events, settings, servicePath)) {
      report.settingsErrors.push_back(keyMissing);
      return report;
    }
  } catch (const std::bad_alloc&) {
    throw;  // ours, not the settings'
  } catch (const std::exception& error) {
    report.settingsErrors.emplace_back(error.what());
    return report;
  }
  WarnOfReadableSecrets(settings, events);
  if (!trust.empty()) {
    try {
      report.warnings.push_back(TrustServerShownNow(settings, connector, trust, now));
    } catch (const std::exception& error) {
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

}  // namespace

int RunCheckCommand(const ConfigKeyOpener& openKey, const std::string& keyMissing, bool json,
                    const std::string& trust, std::FILE* out, std::FILE* errors) {
  CheckReport report;
  try {
    const auto connector = MakeTlsConnector();
    const auto judge = MakeCertificateJudge();
    report =
        RunCheck(openKey, keyMissing, *connector, *judge,
                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()), trust);
  } catch (const std::exception& error) {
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
  // Text: the internal error goes to standard error only; JSON carries it.
  const std::string printed = json ? CheckReportJson(report) : CheckReportText(report);
  errno = 0;
  const bool written = std::fwrite(printed.data(), 1, printed.size(), out) == printed.size() &&
                       std::fflush(out) == 0 && std::ferror(out) == 0;
  if (!written) {
    const int failure = errno;
    std::fprintf(errors, "ftpvarto-check: cannot write the report: %s\n",
                 failure != 0 ? std::generic_category().message(failure).c_str() : "write error");
    return kCheckUnknown;
  }
  return report.ExitCode();
}

}  // namespace varto
