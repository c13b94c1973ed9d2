#include "common/check/connection_test.hpp"

#include <exception>

#include "common/base/secure_wipe.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/server_settings.hpp"
#include "common/config/setting_names.hpp"
#include "common/config/settings.hpp"
#include "common/ftp/ftp_control.hpp"
#include "common/tls/certificate_judge.hpp"

namespace varto {

// The test lists no directory: no listing lines to take.
ConnectionTest::ConnectionTest(TlsConnector& connector, CertificateJudge& judge,
                               ConnectionTestDialogs& dialogs)
    : dialogs_(dialogs), trust_(judge, nullptr), certificates_(judge), ftp_(connector, *this) {
  ftp_.CheckServerWith([this](const Certificate& server, const std::vector<Certificate>& chain) {
    trust_.Require(server, chain);
  });
}

// The texts shown below are the ones the program has always shown.
bool ConnectionTest::TestConnection(const std::string& keyFilePath, const Settings& service) {
  if (!KeyFileExists(keyFilePath)) {
    dialogs_.ShowError("Soubor " + keyFilePath + " neexistuje");
    return false;
  }
  Settings values = ReadKeyFile(keyFilePath);
  const WipeAtExit wipeValues(values);
  try {
    const ServerSettings named(values, "");  // a key file's own lines
    trust_.Begin({named.Host(), PortSetting(named.PortText()), named.Pins(),
                  CertificateCheckSetting(service), StateDirectorySetting(service)},
                 false);
    Connect(named.Host(), named.PortText(), named.User(), named.Password());
    return ftp_.Connected();
  } catch (const ConnectError& error) {
    dialogs_.ShowError("Connection failed (error code is " + std::to_string(error.Code()) + ")");
  } catch (const HandshakeError&) {
    dialogs_.ShowError("Server cannot perform SSL/TLS negotiation");
  } catch (const NotConnectedError&) {
    dialogs_.ShowError("FTPS Connection not present");
  } catch (const FtpReplyError& error) {
    if (error.Code() == 0) {
      dialogs_.ShowError(error.what());
    } else if (error.Command() == kGreeting) {
      dialogs_.ShowError("Invalid server reply (error code is " + std::to_string(error.Code()) +
                         ")");
    } else {
      dialogs_.ShowError("Unaccepted server reply (error code is " + std::to_string(error.Code()) +
                         ")");
    }
  } catch (const std::exception& error) {
    dialogs_.ShowError(error.what());
  }
  return false;
}

void ConnectionTest::Connect(const std::string& host, const std::string& port,
                             const std::string& user, const std::string& password) {
  // The connection of the test before goes first, without QUIT.
  ftp_.Close();
  certificates_.Clear();
  ftp_.Open(host, PortSetting(port));
  ftp_.Login(user, password);
  ftp_.ProtectData();
}

void ConnectionTest::OnCertificate(const Certificate& certificate,
                                   const std::vector<Certificate>& chain) {
  if (!certificates_.Passes(certificate, chain)) {
    dialogs_.ShowInfo("Warning: certificate is not valid!");
  }
}

// Nothing to show: the operation under way fails with its own error, which
// the test shows.
void ConnectionTest::OnTlsError(int /*code*/, bool /*fatal*/, bool /*remote*/) {}

}  // namespace varto
