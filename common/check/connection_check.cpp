/*
 * Connects to each complete direction's server and records what happens as a list of named steps.
 * DirectionCheck::Run opens the connection, describes the certificate, logs in, protects the data
 * channel, then tries the upload folders (UP) or counts the listed names (DOWN). Failures inside a
 * step are exceptions that Step turns into report entries. The object is also the TLS observer of
 * its own client: the handshake leaves the chain in controlChain_ and the trust callback leaves
 * its refusal in refusal_, and DescribeServerCertificate reads both afterwards.
 * TrustServerShownNow stands apart and writes to the known servers.
 */
#include "common/check/connection_check.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/base/path_helpers.hpp"
#include "common/base/text_case.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/server_settings.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/upload_root.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/known_servers.hpp"

namespace varto {
namespace {

// Runs one step into the report: its detail on success, the error's text
// when it throws. True when it passed.
bool Step(DirectionReport& report, const std::string& name,
          const std::function<std::string()>& step) {
  // Counts as failed until the step has returned, so an exception at any point inside it leaves
  // passed false.
  CheckStep result{name, false, {}};
  try {
    result.detail = step();
    result.passed = true;
  } catch (const std::bad_alloc&) {
    throw;  // ours, not the server's: the check's internal error
  } catch (const std::exception& error) {
    result.detail = error.what();
  }
  report.steps.push_back(result);
  return result.passed;
}

std::string VerdictName(CertificateVerdict verdict) {
  switch (verdict) {
    case CertificateVerdict::Valid:
      return "valid";
    case CertificateVerdict::SelfSigned:
      return "self-signed";
    case CertificateVerdict::Invalid:
      return "invalid";
    case CertificateVerdict::CannotBeJudged:
      // Leaves the switch for the return below, which also covers a value outside the enumeration.
      break;
  }
  return "cannot be judged";
}

// The folders under the upload root that the cycle would send from, by name.
std::vector<std::string> UploadFolders(const std::string& root) {
  std::vector<std::string> names;
  for (std::string& name : UploadRootEntries(root)) {
    // The path as the root's listing names it.
    if (SendsFrom(Utf8Text(Utf8Path(root) / Utf8Path(name)))) names.push_back(std::move(name));
  }
  // A directory listing has no promised order; sorting keeps the steps in the same order from run
  // to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

DirectionCheck::DirectionCheck(const Settings& settings, TlsConnector& connector,
                               CertificateJudge& judge, std::chrono::sys_seconds now)
    : settings_(settings),
      judge_(judge),
      now_(now),
      trust_(judge, nullptr),
      ftp_(connector, *this) {}

DirectionReport DirectionCheck::Run(const std::string& mode) {
  DirectionReport report;
  report.mode = mode;
  const ServerSettings named(settings_, mode);
  report.host = named.Host();
  // Clears what an earlier Run left, so a connection that fails before its handshake does not show
  // the previous server's certificate or refusal.
  controlChain_.reset();
  refusal_.clear();
  Step(report, "Connect", [&] {
    // Read inside the step, like the port, so that a setting that cannot be used fails "Connect"
    // with its text instead of ending the whole check.
    pins_ = named.Pins();
    const std::uint16_t port = PortSetting(named.PortText());
    report.port = port;
    // The target must be set before Open, because the callback below judges the certificate
    // against it during the connection.
    trust_.Begin({report.host, port, pins_, CertificateCheckSetting(settings_),
                  StateDirectorySetting(settings_)},
                 false);
    ftp_.CheckServerWith([this](const Certificate& server, const std::vector<Certificate>& chain) {
      try {
        trust_.Require(server, chain);
      } catch (const NetworkError& error) {
        // The reason is kept for the certificate's trust line and the error is thrown on, so that
        // "Connect" still fails.
        refusal_ = error.what();
        throw;
      }
    });
    ftp_.Open(report.host, port);
    report.tls = ftp_.SessionFacts();
    return std::string();
  });
  // Also when the connection failed after the handshake: it tells what
  // answered.
  DescribeServerCertificate(report);
  // The && chain stops at the first failure: no password is sent after a failed connection or a
  // certificate that could not be described, and PBSZ/PROT is not tried after a refused login.
  const bool ready = report.Passed() &&
                     Step(report, "Login",
                          [&] {
                            ftp_.Login(named.User(), named.Password());
                            return "as " + named.User();
                          }) &&
                     Step(report, "PBSZ/PROT", [&] {
                       ftp_.ProtectData();  // as the cycle
                       return std::string();
                     });
  if (ready && UpperCaseAscii(mode) == kModeUp) {
    CheckFolders(report);
  } else if (ready) {
    Step(report, "NLST", [&] {
      // Counted, not kept: the check needs no name.
      const std::size_t names = ftp_.ReadListing([](const std::string&) {}).names;
      report.namesWaiting = names;
      return std::to_string(names) + " names";
    });
  }
  // Reached after failed steps too, since Step has caught their errors.
  ftp_.Close();
  return report;
}

void DirectionCheck::DescribeServerCertificate(DirectionReport& report) {
  // No chain means that the connection ended before the server showed a certificate, so there is
  // nothing to describe and the failed step stands alone.
  if (!controlChain_ || controlChain_->empty()) return;
  try {
    ServerCertificateReport certificate;
    // The chain ends with the server's own certificate, hence back() and not front().
    certificate.facts = DescribeCertificate(controlChain_->back());
    // Floor rounds down on both sides of zero: 36 hours left gives 1, and one hour past the end
    // gives -1, where plain truncation would still say 0.
    certificate.daysLeft =
        std::chrono::floor<std::chrono::days>(certificate.facts.notAfter - now_).count();
    certificate.verdict = VerdictName(judge_.JudgeChain(*controlChain_));
    if (!pins_.empty()) {
      // Compared as plain text, so a pin matches only when it is spelled exactly as
      // DescribeCertificate spells the fingerprint.
      const bool pinned =
          std::find(pins_.begin(), pins_.end(), certificate.facts.sha256) != pins_.end();
      certificate.pin = pinned ? "pinned match" : "pinned mismatch";
    }
    certificate.trust = TrustText();
    const auto& finding = trust_.ControlFinding();
    // A refused certificate will not be remembered, so it must not raise the first-use warning as
    // well.
    certificate.wouldBeTrustedOnFirstUse =
        refusal_.empty() && finding && finding->rule == TrustRule::FirstUse;
    report.certificate = certificate;
  } catch (const std::exception& error) {
    // The TLS layer took it, so this does not happen with a real server;
    // the check does not pass a certificate it cannot show.
    report.steps.push_back({"Certificate", false, error.what()});
  }
}

std::string DirectionCheck::TrustText() const {
  if (!refusal_.empty()) return "refused: " + refusal_;
  const auto& finding = trust_.ControlFinding();
  if (!finding) return "not judged";
  std::string text = TrustRuleName(finding->rule);
  if (finding->rule == TrustRule::Remembered) text += " since " + finding->remembered->since;
  if (finding->rule == TrustRule::FirstUse) {
    // Replaces the rule's name instead of adding to it, because the check, unlike the service,
    // does not store the certificate.
    text = "would be trusted on first use (nothing remembered for " +
           KnownServerName(trust_.Target().host, trust_.Target().port) +
           "); the check remembers nothing";
  }
  if (!finding->whyNotValid.empty()) text += "; not valid for the host: " + finding->whyNotValid;
  return text;
}

void DirectionCheck::CheckFolders(DirectionReport& report) {
  const std::string root = GetSetting(settings_, setting::kRoot);
  std::vector<std::string> folders;
  std::string login;
  const bool listed = Step(report, "Upload root", [&] {
    folders = UploadFolders(root);
    login = ftp_.PrintWorkingDirectory();
    const char* noun = folders.size() == 1 ? " folder in " : " folders in ";
    return std::to_string(folders.size()) + noun + root + "; login folder " + login;
  });
  // Without the list or the login folder there is nothing to try; foldersReachable stays unset, so
  // the printers leave the counts out.
  if (!listed) return;
  std::size_t reachable = 0;
  for (const std::string& folder : folders) {
    // A refused folder does not stop the loop: with three folders and one refused the report says
    // 2 of 3, and the direction still fails, as Passed wants each step passed.
    if (Step(report, "CWD " + folder, [&] { return EnterFolder(login, folder); })) ++reachable;
  }
  report.foldersChecked = folders.size();
  report.foldersReachable = reachable;
}

// As the cycle's connection: no CWD when the login folder is the one; else
// CWD to the name in lower case, which PWD must then show. Then back to the
// login folder for the next.
std::string DirectionCheck::EnterFolder(const std::string& login, const std::string& folder) {
  if (SameTextLatin(GetLastPathElement(login), folder)) return login;
  ftp_.ChangeWorkingDirectory(LowerCaseLatin(folder));
  std::string entered = ftp_.PrintWorkingDirectory();
  // Goes back before the comparison, so that a mismatch, which throws, still leaves the next
  // folder to start from the login folder.
  ftp_.ChangeWorkingDirectory(login);
  if (!SameTextLatin(GetLastPathElement(entered), folder)) {
    throw std::runtime_error("the server stands in " + entered);
  }
  return entered;
}

void DirectionCheck::OnCertificate(const Certificate& /*certificate*/,
                                   const std::vector<Certificate>& chain) {
  // Keeps the first chain of the run, the control connection's; the handshakes of later data
  // connections must not replace it.
  if (!controlChain_) controlChain_ = chain;
}

// Nothing is kept here: the steps take their failure text from the exception thrown.
void DirectionCheck::OnTlsError(int /*code*/, bool /*fatal*/, bool /*remote*/) {}

namespace {

// For a client whose certificate is asked for directly after Open, so the callbacks have nothing
// to do.
class NoObserver final : public TlsObserver {
 public:
  void OnCertificate(const Certificate&, const std::vector<Certificate>&) override {}
  void OnTlsError(int, bool, bool) override {}
};

}  // namespace

std::string TrustServerShownNow(const Settings& settings, TlsConnector& connector,
                                const std::string& mode, std::chrono::sys_seconds now) {
  // The mode must be spelled exactly as kModeUp or kModeDown, since any other text would be taken
  // for DOWN here.
  const char* flag = mode == kModeUp ? setting::kDoUp : setting::kDoDown;
  if (GetSetting(settings, flag) != "1")
    throw std::runtime_error(mode + " has not all its settings");
  TrustTarget target;
  const ServerSettings named(settings, mode);
  target.host = named.Host();
  target.port = PortSetting(named.PortText());
  target.stateDir = StateDirectorySetting(settings);
  NoObserver observer;
  FtpsClient client(connector, observer);
  // Only the handshake: the certificate is not trusted yet, so no password.
  client.Open(target.host, target.port);
  const auto& server = client.ServerCertificate();
  if (!server) throw std::runtime_error("the server showed no certificate");
  const std::string sha256 = DescribeCertificate(*server).sha256;
  client.Close();
  const std::string name = KnownServerName(target.host, target.port);
  // Read before TrustServerNow replaces the entry; afterwards the old fingerprint and its date
  // could no longer be told.
  const auto known = ReadKnownServers(target.stateDir);
  TrustServerNow(target, sha256, DayText(std::chrono::floor<std::chrono::days>(now)));
  std::string text = "Server certificate of " + target.host + ":" + std::to_string(target.port) +
                     " trusted for " + mode + ": " + sha256;
  if (const auto old = known.find(name); old != known.end()) {
    // The same fingerprint again is told as unchanged with its earlier date, a different one
    // together with the one it replaces; a server not known before gets neither addition.
    text += old->second.sha256 == sha256 ? " (the same as since " + old->second.since + ")"
                                         : " (in place of " + old->second.sha256 +
                                               ", trusted since " + old->second.since + ")";
  }
  text +=
      ". The administrator should have compared this fingerprint with the one the server's "
      "administrator gives.";
  // Pins are settings and are not touched by remembering a certificate, so the text warns that the
  // new entry may not be what decides.
  if (!named.Pins().empty()) {
    text += " The CertSha256 pins of " + mode + " still decide.";
  }
  return text;
}

std::vector<DirectionReport> CheckDirections(const Settings& settings, TlsConnector& connector,
                                             CertificateJudge& judge,
                                             std::chrono::sys_seconds now) {
  std::vector<DirectionReport> reports;
  for (const auto& [mode, flag] :
       {std::pair{kModeUp, setting::kDoUp}, std::pair{kModeDown, setting::kDoDown}}) {
    if (GetSetting(settings, flag) != "1") continue;
    // A fresh object for each direction, so that UP's connection, pins and trust findings do not
    // carry over to DOWN.
    DirectionCheck check(settings, connector, judge, now);
    reports.push_back(check.Run(mode));
  }
  return reports;
}

}  // namespace varto
