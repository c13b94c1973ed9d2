// "Test připojení": an FTPS login with the connection values of the key file
// shown in edKey, saved or not.
#include <memory>

#include "common/config/setting_names.hpp"
#include "common/config/settings.hpp"
#include "platform/win/message_dialogs.hpp"
#include "platform/win/registry_key.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {

void TfrmMainDnSetup::TestDialogs::ShowError(const std::string& text) { ShowErrorMessage(text); }

void TfrmMainDnSetup::TestDialogs::ShowInfo(const std::string& text) { ShowInfoMessage(text); }

void TfrmMainDnSetup::miConnectTestClick() {
  // The server is judged as the service will judge it.
  Settings service;
  if (const std::unique_ptr<RegistryKey> key = RegistryKey::Open(false)) {
    for (const char* name : {setting::kCertificateCheck, setting::kStateDir}) {
      if (const auto value = key->ReadString(name))
        service.push_back(std::string(name) + "=" + *value);
    }
  }
  const bool connected = connectionTest_.TestConnection(Text(kEdKey), service);
  // The texts as the program has always shown them.
  ShowInfoMessage(connected ? "Připojení proběhlo úspěšně" : "Připojení se nezdařilo");
}

}  // namespace varto::setup
