#pragma once
// Whether the server is the one the password is meant for, judged after
// every TLS handshake of a connection (control and data) and before
// anything is sent on it. Accepted when
//  1. the direction has CertSha256 pins and one names the certificate (with
//     pins, nothing else counts);
//  2. the chain verifies to a root the system trusts and the certificate
//     names the host;
//  3. ("tofu" only) the certificate is the one remembered for the host and
//     port in known-servers; with none remembered, this one is.
// "strict" asks 1 and 2 only; "warn" accepts every certificate (pins still
// bind).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/base/clock.hpp"
#include "common/config/settings.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/known_servers.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

// The server showed a certificate that no pin names. Nothing more is sent on
// that connection.
class PinMismatchError : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

enum class CertificateCheckMode { Tofu, Strict, Warn };

// The "CertificateCheck" setting; empty or absent is "tofu". Throws
// SettingsError "Invalid CertificateCheck <value>: tofu, strict or warn".
CertificateCheckMode CertificateCheckSetting(const Settings& settings);

// The "StateDir" setting, or the platform's folder when it is empty.
std::string StateDirectorySetting(const Settings& settings);

enum class TrustRule { Pinned, ValidForHost, Remembered, FirstUse, Unchecked };

// "pinned", "valid for the host", "remembered", "trusted on first use",
// "not checked (CertificateCheck=warn)".
std::string TrustRuleName(TrustRule rule);

// What accepted a certificate.
struct TrustFinding {
  TrustRule rule = TrustRule::Unchecked;
  std::string sha256;
  // Why rule 2 did not hold; empty when it held or was not asked.
  std::string whyNotValid;
  // The certificate known-servers held for the host and port before.
  std::optional<KnownServer> remembered;
};

// The server was refused by rule 2 or 3, or known-servers cannot be
// relied on. Nothing more is sent on that connection.
class ServerTrustError : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

struct TrustTarget {
  std::string host;
  std::uint16_t port = 0;
  std::vector<std::string> pins;  // PinnedFingerprint's form
  CertificateCheckMode mode = CertificateCheckMode::Tofu;
  std::string stateDir;
};

// "Server certificate of HOST:PORT trusted on first use: <SHA-256>"
std::string FirstUseText(const TrustTarget& target, const std::string& sha256);

// D.M.YYYY
std::string DayText(const LocalTime& time);
std::string DayText(std::chrono::sys_days day);

class ServerTrust {
 public:
  // `today` (D.M.YYYY) dates a certificate remembered.
  using Today = std::function<std::string()>;
  ServerTrust(CertificateJudge& judge, Today today) : judge_(judge), today_(std::move(today)) {}

  // A new connection to `target`. With `remember`, a certificate trusted on
  // first use goes into known-servers; without, it is only found so. Reads
  // known-servers under "tofu": ServerTrustError when it is malformed.
  void Begin(TrustTarget target, bool remember);

  // The server's own certificate (empty DER when it showed none) and its
  // chain, top-most first. What accepted it; throws PinMismatchError
  // "Server certificate does not match the pinned fingerprint: <SHA-256>",
  // or ServerTrustError "Server certificate of HOST:PORT changed: <new>;
  // trusted since D.M.YYYY: <old>" (or, under "strict", "... is not
  // trusted: <why>").
  TrustFinding Require(const Certificate& server, const std::vector<Certificate>& chain);

  // What the connection's first handshake found (the control connection's).
  const std::optional<TrustFinding>& ControlFinding() const { return control_; }
  const TrustTarget& Target() const { return target_; }

 private:
  TrustFinding Judge(const Certificate& server, const std::vector<Certificate>& chain);

  CertificateJudge& judge_;
  Today today_;
  TrustTarget target_;
  bool remember_ = false;
  std::map<std::string, KnownServer> known_;
  std::optional<TrustFinding> control_;
};

// `ftpvarto-check --trust`: remembers `sha256` for the target in place of
// what was there, dated `today`. Throws.
void TrustServerNow(const TrustTarget& target, const std::string& sha256, const std::string& today);

}  // namespace varto
