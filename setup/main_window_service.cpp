// The window's side of the service panel: the clicks handed to the panel,
// the account added to an installation, and the alert program's check time
// stamped after each look at the service.
#include <string>

#include "common/base/secure_wipe.hpp"
#include "platform/win/message_dialogs.hpp"
#include "setup/alert_program.hpp"
#include "setup/main_window.hpp"
#include "setup/service_setup.hpp"

namespace varto::setup {

void TfrmMainDnSetup::StampAlertCheckTime(ServiceShown shown) {
  // The alert program learns from it that the service was seen installed.
  if (shown == ServiceShown::kSettled) WriteLastAlertCheckTime(MinutesBeforeNow(20));
}

void TfrmMainDnSetup::RefreshServiceStatus() { StampAlertCheckTime(panel_->Refresh()); }

void TfrmMainDnSetup::btnInstallClick() {
  // The account as the boxes show it once the service program has ended.
  StampAlertCheckTime(panel_->Install([this] {
    if (!Checked(kChkUserPswd)) return;
    std::string password = Text(kEdPswd);
    const WipeAtExit wipePassword(password);
    SetServiceAccount(Text(kEdUser), password);
  }));
}

void TfrmMainDnSetup::btnUninstallClick() {
  const ServiceShown shown = panel_->Uninstall();
  if (shown == ServiceShown::kProgramEnds) return;
  StampAlertCheckTime(shown);
  // The text as the program has always shown it.
  ShowInfoMessage("Aplikace bude nyní ukončena.");
  ::SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TfrmMainDnSetup::sbRunClick() { StampAlertCheckTime(panel_->Run()); }

void TfrmMainDnSetup::sbStopClick() { StampAlertCheckTime(panel_->Stop()); }

void TfrmMainDnSetup::sbPauseClick() { StampAlertCheckTime(panel_->Pause()); }

}  // namespace varto::setup
