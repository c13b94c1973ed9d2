#pragma once
// The setup program's connection test: an FTPS login with the connection
// values of a key file, then "PBSZ 0" and "PROT P". It opens no data
// connection and moves no file.
#include <string>
#include <vector>

#include "common/config/settings.hpp"
#include "common/ftp/ftps_client.hpp"
#include "common/tls/certificate_check.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/server_trust.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

// The dialogs the test shows; the setup program's window implements them.
class ConnectionTestDialogs {
 public:
  virtual ~ConnectionTestDialogs() = default;
  // The error dialog.
  virtual void ShowError(const std::string& text) = 0;
  // The information dialog.
  virtual void ShowInfo(const std::string& text) = 0;
};

// Lives as long as the program: its client keeps the last test's connection
// open, and the next test drops it first, without QUIT.
class ConnectionTest final : public TlsObserver {
 public:
  ConnectionTest(TlsConnector& connector, CertificateJudge& judge, ConnectionTestDialogs& dialogs);

  // True when the login and "PROT P" went through. The key file's "Host",
  // "Port" (21 when it is not a whole number), "User" and "Pswd" name the
  // server. No file at the path: "Soubor <path> neexistuje" with ShowError,
  // false. A key file that cannot be read throws SettingsError, one that
  // does not decipher CipherError. Every later failure shows its text with
  // ShowError and gives false; the connection stays as it left it. Lines
  // "CertSha256" pin the server's certificate (a malformed one is such a
  // failure, and so is a certificate that none names). The server is
  // judged as the service judges it, with `service`'s "CertificateCheck"
  // and "StateDir", but nothing is remembered: a changed certificate is such
  // a failure.
  bool TestConnection(const std::string& keyFilePath, const Settings& service = {});

  // Whether the last test's connection is still open on our side.
  bool Connected() const { return ftp_.Connected(); }

  // ClientCertificateValidate: every certificate is accepted; one that is
  // neither valid nor self-signed, with its chain nor against those seen
  // before, shows "Warning: certificate is not valid!" with ShowInfo.
  void OnCertificate(const Certificate& certificate,
                     const std::vector<Certificate>& chain) override;
  void OnTlsError(int code, bool fatal, bool remote) override;

 private:
  void Connect(const std::string& host, const std::string& port, const std::string& user,
               const std::string& password);

  ConnectionTestDialogs& dialogs_;
  ServerTrust trust_;
  ServerCertificateCheck certificates_;  // the certificates seen on this connection
  FtpsClient ftp_;
};

}  // namespace varto
