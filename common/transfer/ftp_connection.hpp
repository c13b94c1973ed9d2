#pragma once
// One direction's FTPS connection as the service runs it: ConnectFTP,
// DisconnectFTP and the client's three handlers, each writing its lines to
// the mode logs.
#include <functional>
#include <string>
#include <vector>

#include "common/base/clock.hpp"
#include "common/base/event_sink.hpp"
#include "common/config/settings.hpp"
#include "common/ftp/ftps_client.hpp"
#include "common/tls/certificate_check.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/server_trust.hpp"
#include "common/tls/tls_stream.hpp"
#include "common/transfer/mode_log.hpp"

namespace varto {

class FtpConnection final : public TlsObserver {
 public:
  FtpConnection(const Settings& settings, ModeLogs& logs, TlsConnector& connector,
                CertificateJudge& judge, EventSink& events, Clock& clock);

  // The direction the worker handles now: the handlers and DisconnectFTP
  // log there. ConnectFTP logs to the mode it is given.
  void UseMode(const std::string& mode) { mode_ = mode; }
  const std::string& Mode() const { return mode_; }

  // Opens, logs in and requests data protection for the mode; for "UP" also
  // stands in `directory`. The mode's "CertSha256" lines pin the server's
  // certificate. A certificate trusted on first use gets its line in the
  // mode's log and a warning to `events`; a refused one (changed, or
  // known-servers unusable) goes to `events` as an error too. False when the directory is not
  // confirmed (the connection stays open) or no connection is open after "PROT P". Every error is
  // logged, the connection closed and the error passed on.
  bool ConnectFTP(const std::string& mode, const std::string& directory);

  // Ends the connection; harmless when none is open. Only a log line that
  // cannot be written leaves it as an error.
  void DisconnectFTP();

  FtpsClient& Ftp() { return ftp_; }

  // Told the mode and the server's own certificate after each control
  // connection's handshake that ConnectFTP makes and the pins pass.
  using CertificateWatch = std::function<void(const std::string&, const Certificate&)>;
  void WatchServerCertificate(CertificateWatch watch) { watch_ = std::move(watch); }

  // FtpCertificateValidate: every certificate is accepted; one that is
  // neither valid nor self-signed gets a warning line.
  void OnCertificate(const Certificate& certificate,
                     const std::vector<Certificate>& chain) override;
  // FtpSSLError: "Remote"/"Local", " fatal", " error: " and the code.
  void OnTlsError(int code, bool fatal, bool remote) override;

 private:
  void RequireTrusted(const std::string& mode, const Certificate& server,
                      const std::vector<Certificate>& chain);
  bool StandsIn(const std::string& directory);

  const Settings& settings_;
  ModeLogs& logs_;
  std::string mode_;
  EventSink& events_;
  ServerTrust trust_;
  ServerCertificateCheck certificates_;  // the certificates seen on this connection
  FtpsClient ftp_;
  CertificateWatch watch_;
};

}  // namespace varto
