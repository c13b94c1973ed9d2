// The check box "Upozornění programem": the alert program registered in the
// Windows Run key and started, or unregistered and closed.
#include "setup/alert_program.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {

void TfrmMainDnSetup::chkUseAlertClick() {
  const std::string path = GetAlertProgramPath(Text(kEdService));
  if (Checked(kChkUseAlert)) {
    if (!IsAlertAutostartRegistered()) RegisterAlertAutostart(path);
    if (!IsAlertProgramRunning()) StartAlertProgram(path);
  } else {
    if (IsAlertAutostartRegistered()) UnregisterAlertAutostart();
    if (IsAlertProgramRunning()) CloseAlertProgram();
  }
}

}  // namespace varto::setup
