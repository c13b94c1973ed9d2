/*
 * Runs one direction's FTPS session from opening to closing and writes each step to that
 * direction's log. ConnectFTP drops the previous connection, arms the trust check, opens, logs in,
 * protects the data channel and, for "UP", moves to the wanted directory. During the handshake the
 * client calls back into this object, which is both its TLS observer and the source of its server
 * check. ConnectFTP logs to the mode it is given, but DisconnectFTP and the TLS handlers log to
 * the one set by UseMode, so UseMode has to be called first with the same mode.
 */
#include "common/transfer/ftp_connection.hpp"

#include <exception>

#include "common/base/path_helpers.hpp"
#include "common/base/text_case.hpp"
#include "common/config/server_settings.hpp"
#include "common/config/setting_names.hpp"
#include "common/tls/certificate_judge.hpp"

namespace varto {

// The clock is captured by reference for the day text, so it must outlive this object, as must the
// other references kept here.
FtpConnection::FtpConnection(const Settings& settings, ModeLogs& logs, TlsConnector& connector,
                             CertificateJudge& judge, EventSink& events, Clock& clock)
    : settings_(settings),
      logs_(logs),
      events_(events),
      trust_(judge, [&clock] { return DayText(clock.Now()); }),
      certificates_(judge),
      ftp_(connector, *this) {}

// Only the last path element counts, without regard to case: "/data/Varto" matches "varto".
bool FtpConnection::StandsIn(const std::string& directory) {
  return SameTextLatin(GetLastPathElement(ftp_.PrintWorkingDirectory()), directory);
}

bool FtpConnection::ConnectFTP(const std::string& mode, const std::string& directory) {
  const auto log = [&](const std::string& line) { logs_.WriteLog(line, mode); };
  try {
    DisconnectFTP();
    const ServerSettings named(settings_, mode);
    const auto pins = named.Pins();
    const CertificateCheckMode check = CertificateCheckSetting(settings_);
    certificates_.Clear();
    log("        Opening connection");
    const std::uint16_t port = PortSetting(named.PortText());
    // Host, port and pins are set before Open, because the check registered below judges the
    // certificate against them.
    trust_.Begin({named.Host(), port, pins, check, StateDirectorySetting(settings_)}, true);
    ftp_.CheckServerWith(
        [this, mode](const Certificate& server, const std::vector<Certificate>& chain) {
          RequireTrusted(mode, server, chain);
        });
    ftp_.Open(named.Host(), port);
    log("        Connection opened");
    if (watch_ && ftp_.ServerCertificate()) watch_(mode, *ftp_.ServerCertificate());
    log("        Login");
    ftp_.Login(named.User(), named.Password());
    log("        Logged in");
    ftp_.ProtectData();
    log("        Command PROP P sent");  // the log line as it has always read
    if (!ftp_.Connected()) {
      log("Neúspěšné připojení FTP");
      return false;
    }
    // Other modes work in the login directory, so `directory` is ignored for them.
    if (UpperCaseAscii(mode) != kModeUp) return true;
    if (StandsIn(directory)) return true;
    log("        Changing working directory to " + directory);
    ftp_.ChangeWorkingDirectory(LowerCaseLatin(directory));
    log("        Working directory changed");
    // The server is asked again, so success rests on where it reports standing, not on the change
    // command alone.
    if (StandsIn(directory)) return true;
    log("Adresář \"" + LowerCaseLatin(directory) + "\" nenalezen a serveru FTP");
    return false;
  } catch (const ServerTrustError& error) {
    log(std::string("Chyba protokolu FTP v metodě ConnectFTP:") + error.what());
    // The administrator must learn of a server that no longer gets the
    // password, not only from a log.
    events_.ReportError("FTPVarto " + mode + ": " + error.what());
    DisconnectFTP();
    throw;
  } catch (const std::exception& error) {
    log(std::string("Chyba protokolu FTP v metodě ConnectFTP:") + error.what());
    DisconnectFTP();
    throw;
  }
}

// A refusal leaves as an exception that ConnectFTP handles; of the accepted findings, only first
// use is reported.
void FtpConnection::RequireTrusted(const std::string& mode, const Certificate& server,
                                   const std::vector<Certificate>& chain) {
  const TrustFinding finding = trust_.Require(server, chain);
  if (finding.rule != TrustRule::FirstUse) return;
  const std::string line = FirstUseText(trust_.Target(), finding.sha256);
  logs_.WriteLog(line, mode);
  events_.ReportWarning("FTPVarto " + mode + ": " + line);
}

void FtpConnection::DisconnectFTP() {
  logs_.WriteLog("        Closing connection", mode_);
  try {
    ftp_.Close();
  } catch (const std::exception& error) {
    logs_.WriteLog(std::string("Chyba v metodě DisconnectFTP: ") + error.what(), mode_);
    // A failed close is logged but not thrown, so ConnectFTP's handlers can still rethrow their
    // original error.
    return;
  }
  logs_.WriteLog("        Connection closed", mode_);
}

// The result is only logged and never ends the handshake; refusing a server is left to
// RequireTrusted.
void FtpConnection::OnCertificate(const Certificate& certificate,
                                  const std::vector<Certificate>& chain) {
  try {
    if (!certificates_.Passes(certificate, chain)) {
      logs_.WriteLog("Warning: certificate is not valid!", mode_);
    }
  } catch (const std::exception& error) {
    logs_.WriteLog(std::string("Chyba v metodě CertificateValidate: ") + error.what(), mode_);
  }
}

// For example, a fatal remote error with code 40 gives "Remote fatal error: 40".
void FtpConnection::OnTlsError(int code, bool fatal, bool remote) {
  std::string text = remote ? "Remote" : "Local";
  if (fatal) text += " fatal";
  text += " error: " + std::to_string(code);
  logs_.WriteLog(text, mode_);
}

}  // namespace varto
