#pragma once
// The check of the complete directions: each connects as its cycle does
// (TLS, login, "PBSZ 0" and "PROT P"), then DOWN lists the login folder and
// UP enters each folder under its upload root. Nothing is transferred,
// renamed or deleted, locally or on the server.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/check/check_report.hpp"
#include "common/config/settings.hpp"
#include "common/ftp/ftps_client.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/server_trust.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

class DirectionCheck final : public TlsObserver {
 public:
  // `now` counts the days the certificate has left.
  DirectionCheck(const Settings& settings, TlsConnector& connector, CertificateJudge& judge,
                 std::chrono::sys_seconds now);

  // One direction, "UP" or "DOWN", from its connection values; the steps
  // stop at the first that fails, except that every UP folder is tried.
  DirectionReport Run(const std::string& mode);

  // Keeps the chain of the connection's first handshake: the control
  // connection's.
  void OnCertificate(const Certificate& certificate,
                     const std::vector<Certificate>& chain) override;
  // The step under way fails with the TLS layer's own error.
  void OnTlsError(int code, bool fatal, bool remote) override;

 private:
  // The control connection's certificate with the verdict on its chain.
  void DescribeServerCertificate(DirectionReport& report);
  // Which trust rule accepted the control connection's server, or why none.
  std::string TrustText() const;
  void CheckFolders(DirectionReport& report);
  std::string EnterFolder(const std::string& login, const std::string& folder);

  const Settings& settings_;
  CertificateJudge& judge_;
  std::chrono::sys_seconds now_;
  std::optional<std::vector<Certificate>> controlChain_;
  std::vector<std::string> pins_;
  ServerTrust trust_;    // remembers nothing
  std::string refusal_;  // why the trust rules refused the server
  FtpsClient ftp_;
};

// `ftpvarto-check --trust`: the certificate the mode's server shows now (TLS
// only, no login) remembered for its host and port in place of the old one.
// The text says what was remembered and what it replaced. Throws when the
// mode is not complete or the server cannot be reached.
std::string TrustServerShownNow(const Settings& settings, TlsConnector& connector,
                                const std::string& mode, std::chrono::sys_seconds now);

// The complete directions, UP first, as the worker takes them.
std::vector<DirectionReport> CheckDirections(const Settings& settings, TlsConnector& connector,
                                             CertificateJudge& judge, std::chrono::sys_seconds now);

}  // namespace varto
