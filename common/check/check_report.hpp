#pragma once
// What ftpvarto-check found for each complete direction: the server, the TLS
// session, the server's certificate, every step with its result, and what
// waits (DOWN) or can be reached (UP). Two printers show it
// (check_report_text.hpp, check_report_json.hpp); the exit code comes from it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/tls/certificate_facts.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

// The exit codes of the check, as monitoring plugins give theirs.
inline constexpr int kCheckOk = 0;
// Everything works, but wants the administrator soon: a certificate that
// ends within 14 days, a server that would be trusted on first use.
inline constexpr int kCheckWarning = 1;
// A direction fails; a changed certificate fails its direction.
inline constexpr int kCheckCritical = 2;
// The check cannot tell: the arguments or the settings cannot be used, or
// an error of its own (a report that could not be written included).
inline constexpr int kCheckUnknown = 3;

struct CheckStep {
  std::string name;
  bool passed = false;
  // What the step found, or the error's text when it failed.
  std::string detail;
};

struct ServerCertificateReport {
  CertificateFacts facts;
  // Whole days from the check to the end of the validity period, negative
  // once it has passed.
  std::int64_t daysLeft = 0;
  // The verdict on the server's chain: "valid", "self-signed", "invalid" or
  // "cannot be judged".
  std::string verdict;
  // With pins for the direction: "pinned match" or "pinned mismatch"; else
  // empty.
  std::string pin;
  // Which rule accepted the server ("pinned", "valid for the host",
  // "remembered since D.M.YYYY", "would be trusted on first use", "not
  // checked (CertificateCheck=warn)"), or why none did.
  std::string trust;
  // The certificate would be remembered by the service's next connection.
  bool wouldBeTrustedOnFirstUse = false;
};

struct DirectionReport {
  std::string mode;
  std::string host;
  // None when the port setting is no port.
  std::optional<std::uint16_t> port;
  // Empty when the handshake did not complete.
  TlsSessionFacts tls;
  std::optional<ServerCertificateReport> certificate;
  // In order; the check stops at the first that fails.
  std::vector<CheckStep> steps;
  // DOWN: the names in the login folder.
  std::optional<std::size_t> namesWaiting;
  // UP: the folders under the upload root, and those the server let us in.
  std::optional<std::size_t> foldersReachable;
  std::size_t foldersChecked = 0;

  bool Passed() const;
};

struct CheckReport {
  // The settings could not be read, or a direction's could not be.
  std::vector<std::string> settingsErrors;
  // What an administrator should mend, though nothing fails for it.
  std::vector<std::string> warnings;
  std::vector<DirectionReport> directions;
  // Why the check could not finish; empty when it did.
  std::string internalError;

  // An internal or settings error first, then any direction that failed,
  // then a certificate that wants the administrator soon.
  int ExitCode() const;
};

}  // namespace varto
