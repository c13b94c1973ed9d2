/*
 * Decides whether a TLS server's certificate is accepted, and turns the settings and findings
 * involved into values and log text. Begin fixes the target of a connection and, where they can
 * matter, loads the remembered servers; Require then passes each handshake to Judge, which tries
 * the pins, the warn mode, validity for the host and the remembered fingerprint in that order, and
 * returns a finding or throws. Begin has to come before Require, which works on the target, flag
 * and map it sets.
 */
#include "common/tls/server_trust.hpp"

#include <algorithm>
#include <mutex>

#include "common/base/text_case.hpp"
#include "common/config/config_key.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/state_directory.hpp"
#include "common/tls/certificate_facts.hpp"

namespace varto {
namespace {

// Connections of one process may meet a new server at once: what one
// remembers, the next must see before it decides.
std::mutex& KnownServersMutex() {
  // One mutex for the whole process, shared by every ServerTrust object; the language makes its
  // first construction thread-safe.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

CertificateCheckMode CertificateCheckSetting(const Settings& settings) {
  const std::string value = GetSetting(settings, setting::kCertificateCheck);
  const std::string lower = LowerCaseLatin(value);
  if (lower.empty() || lower == "tofu") return CertificateCheckMode::Tofu;
  if (lower == "strict") return CertificateCheckMode::Strict;
  if (lower == "warn") return CertificateCheckMode::Warn;
  throw SettingsError("Invalid CertificateCheck " + value + ": tofu, strict or warn");
}

std::string StateDirectorySetting(const Settings& settings) {
  std::string folder = GetSetting(settings, setting::kStateDir);
  return folder.empty() ? DefaultStateDirectory() : folder;
}

std::string TrustRuleName(TrustRule rule) {
  switch (rule) {
    case TrustRule::Pinned:
      return "pinned";
    case TrustRule::ValidForHost:
      return "valid for the host";
    case TrustRule::Remembered:
      return "remembered";
    case TrustRule::FirstUse:
      return "trusted on first use";
    case TrustRule::Unchecked:
      break;
  }
  // Reached by the break for Unchecked, so the function also returns a text for a value outside
  // the enum.
  return "not checked (CertificateCheck=warn)";
}

std::string FirstUseText(const TrustTarget& target, const std::string& sha256) {
  // fixed text
  return "Server certificate of " + target.host + ":" + std::to_string(target.port) +
         " trusted on first use: " + sha256;
}

// No padding with zeros: 5 March 2024 gives "5.3.2024".
std::string DayText(const LocalTime& time) {
  return std::to_string(time.day) + "." + std::to_string(time.month) + "." +
         std::to_string(time.year);
}

std::string DayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  return std::to_string(static_cast<unsigned>(date.day())) + "." +
         std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

void ServerTrust::Begin(TrustTarget target, bool remember) {
  target_ = std::move(target);
  remember_ = remember;
  // An object used for a second connection must not carry over the servers or the first finding of
  // the one before.
  known_.clear();
  control_.reset();
  // Judge settles pins, strict and warn without known-servers, so a malformed file cannot fail
  // those connections.
  if (target_.mode != CertificateCheckMode::Tofu || !target_.pins.empty()) return;
  try {
    known_ = ReadKnownServers(target_.stateDir);
  } catch (const KnownServersError& error) {
    throw ServerTrustError(error.what());
  }
}

TrustFinding ServerTrust::Require(const Certificate& server,
                                  const std::vector<Certificate>& chain) {
  TrustFinding finding = Judge(server, chain);
  // Only the first accepted handshake is kept: later ones do not overwrite it, and a throw from
  // Judge leaves it unset.
  if (!control_) control_ = finding;
  return finding;
}

TrustFinding ServerTrust::Judge(const Certificate& server, const std::vector<Certificate>& chain) {
  TrustFinding finding;
  // A missing certificate is not hashed, as even empty bytes have a digest that would look like a
  // real fingerprint.
  finding.sha256 = server.der.empty() ? "none" : DescribeCertificate(server).sha256;
  if (!target_.pins.empty()) {
    if (std::find(target_.pins.begin(), target_.pins.end(), finding.sha256) == target_.pins.end()) {
      // The administrator reads the fingerprint to pin from this line.
      throw PinMismatchError("Server certificate does not match the pinned fingerprint: " +
                             finding.sha256);  // fixed text
    }
    finding.rule = TrustRule::Pinned;
    return finding;
  }
  // Returns the default rule, Unchecked, with the fingerprint filled in; whyNotValid stays empty
  // because validity was never asked.
  if (target_.mode == CertificateCheckMode::Warn) return finding;
  const std::string shown = target_.host + ":" + std::to_string(target_.port);
  finding.whyNotValid = server.der.empty() ? "the server showed no certificate"
                                           : judge_.WhyNotValidForHost(chain, target_.host);
  if (finding.whyNotValid.empty()) {
    finding.rule = TrustRule::ValidForHost;
    return finding;
  }
  // A missing certificate ends here under tofu too; further down, "none" would be remembered as
  // the server's fingerprint.
  if (target_.mode == CertificateCheckMode::Strict || server.der.empty()) {
    throw ServerTrustError("Server certificate of " + shown + " is not trusted: " +
                           finding.whyNotValid + "; SHA-256 " + finding.sha256);
  }
  const std::string name = KnownServerName(target_.host, target_.port);
  // Declared outside the block so that, once taken, it is held until the function returns, across
  // the lookup and the write.
  std::unique_lock<std::mutex> lock;
  if (remember_) {
    lock = std::unique_lock(KnownServersMutex());
    try {
      // The map from Begin may be out of date. If A and B both began with no entry and A has since
      // remembered one, B finds A's entry here and compares with it instead of trusting a first
      // use again.
      known_ = ReadKnownServers(target_.stateDir);
    } catch (const KnownServersError& error) {
      throw ServerTrustError(error.what());
    }
  }
  if (const auto known = known_.find(name); known != known_.end()) {
    finding.remembered = known->second;
    if (known->second.sha256 != finding.sha256) {
      // fixed text
      throw ServerTrustError("Server certificate of " + shown + " changed: " + finding.sha256 +
                             "; trusted since " + known->second.since + ": " +
                             known->second.sha256);
    }
    finding.rule = TrustRule::Remembered;
    return finding;
  }
  finding.rule = TrustRule::FirstUse;
  if (remember_) {
    const KnownServer remembered{finding.sha256, today_ ? today_() : std::string()};
    // The file comes before the map: if writing throws, known_ does not claim a server that was
    // not stored.
    RememberServer(target_.stateDir, name, remembered);
    known_[name] = remembered;
  }
  return finding;
}

void TrustServerNow(const TrustTarget& target, const std::string& sha256,
                    const std::string& today) {
  // Stored under the same name that Judge looks up, so the next tofu connection to this host and
  // port compares with it.
  RememberServer(target.stateDir, KnownServerName(target.host, target.port), {sha256, today});
}

}  // namespace varto
