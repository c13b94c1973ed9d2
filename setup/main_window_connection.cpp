// "Test připojení": an FTPS login with the connection values of the key file
// shown in edKey, saved or not.
#include "platform/win/message_dialogs.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {

void TfrmMainDnSetup::TestDialogs::ShowError(const std::string& text) { ShowErrorMessage(text); }

void TfrmMainDnSetup::TestDialogs::ShowInfo(const std::string& text) { ShowInfoMessage(text); }

void TfrmMainDnSetup::miConnectTestClick() {
  const bool connected = connectionTest_.TestConnection(Text(kEdKey));
  // The texts as the program has always shown them.
  ShowInfoMessage(connected ? "Připojení proběhlo úspěšně" : "Připojení se nezdařilo");
}

}  // namespace varto::setup
