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
  // `currentMode` is the direction the worker handles at the moment; the
  // handlers and DisconnectFTP log there. Listing lines go to `textLines`.
  FtpConnection(const Settings& settings, ModeLogs& logs, const std::string& currentMode,
                std::vector<std::string>& textLines, TlsConnector& connector,
                CertificateJudge& judge, EventSink& events, Clock& clock);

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
  void FtpTextDataLine(const std::string& line);
  void RequireTrusted(const std::string& mode, const Certificate& server,
                      const std::vector<Certificate>& chain);
  bool StandsIn(const std::string& directory);

  const Settings& settings_;
  ModeLogs& logs_;
  const std::string& currentMode_;
  std::vector<std::string>& textLines_;
  EventSink& events_;
  ServerTrust trust_;
  ServerCertificateCheck certificates_;  // the certificates seen on this connection
  FtpsClient ftp_;
  CertificateWatch watch_;
};

}  // namespace varto
