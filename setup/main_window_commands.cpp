// The settings window's commands: which handler a click, a change or a lost
// focus of each control runs, as one table beside the window's layout.
#include <algorithm>
#include <exception>
#include <span>

#include "setup/main_window.hpp"
#include "setup/window_layout.hpp"

namespace varto::setup {

std::span<const TfrmMainDnSetup::Command> TfrmMainDnSetup::Commands() {
  using F = TfrmMainDnSetup;
  // Push buttons and menu items send their click alone; a speed button's
  // other notices are left out before the table is read.
  static constexpr Command kCommands[] = {
      {kButton1, kAnyNotification, &F::SaveToRegistry},
      {kButton2, kAnyNotification, &F::Button2Click},
      {kSpeedButton1, kAnyNotification, &F::SpeedButton1Click},
      {kSpeedButton2, kAnyNotification, &F::SpeedButton2Click},
      {kSpeedButton3, kAnyNotification, &F::SpeedButton3Click},
      // The form designer's numbered name, which the program has always kept.
      {kSpeedButton8, kAnyNotification, &F::SpeedButton8Click},
      {kSpeedButton4, kAnyNotification, &F::SpeedButton4Click},
      {kSbLogView, kAnyNotification, &F::sbLogViewClick},
      {kMiLogView, kAnyNotification, &F::sbLogViewClick},
      {kSbMsgView, kAnyNotification, &F::sbMsgViewClick},
      // The name the form designer made of the item's caption.
      {kZobrazitsouborzprv1, kAnyNotification, &F::sbMsgViewClick},
      {kSbTools, kAnyNotification, &F::sbToolsClick},
      {kSbRun, kAnyNotification, &F::sbRunClick},
      {kSbPause, kAnyNotification, &F::sbPauseClick},
      {kSbStop, kAnyNotification, &F::sbStopClick},
      {kMiConnectTest, kAnyNotification, &F::miConnectTestClick},
      {kBtnInstall, kAnyNotification, &F::btnInstallClick},
      {kBtnUninstall, kAnyNotification, &F::btnUninstallClick},
      {kChkUseAlert, BN_CLICKED, &F::chkUseAlertClick},
      {kSpinInterval, EN_CHANGE, &F::SetModified},
      {kSpinInterval, EN_KILLFOCUS, &F::spinIntervalExit},
      {kSpinLogSize, EN_CHANGE, &F::SetModified},
      {kSpinLogSize, EN_KILLFOCUS, &F::spinLogSizeExit},
      {kEdUser, EN_CHANGE, &F::SetModified},
      {kEdPswd, EN_CHANGE, &F::edPswdChange},
      {kChLogFileNotFound, BN_CLICKED, &F::SetModified},
      {kChkUserPswd, BN_CLICKED, &F::chkUserPswdClick},
  };
  return kCommands;
}

void TfrmMainDnSetup::OnCommand(int id, int code) {
  const ControlDesign* design = DesignOf(id);
  // An owner-drawn button also tells of a double click: one click is one
  // action.
  if (design != nullptr && design->kind == ControlKind::SpeedButton && code != BN_CLICKED) return;
  if (design != nullptr && (design->look & kLookGroupedButton) != 0) {
    // The last one clicked of the group stays drawn pressed until another is
    // clicked or it is clicked again.
    downButton_ = downButton_ == id ? 0 : id;
    for (const ControlDesign& member : WindowLayout()) {
      if ((member.look & kLookGroupedButton) != 0) {
        ::InvalidateRect(Control(member.id), nullptr, FALSE);
      }
    }
  }
  const std::span<const Command> commands = Commands();
  const auto command = std::ranges::find_if(commands, [&](const Command& row) {
    return row.id == id && (row.code == kAnyNotification || row.code == code);
  });
  if (command == commands.end()) return;
  try {
    (this->*command->handler)();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TfrmMainDnSetup::Button2Click() { ::SendMessageW(window_, WM_CLOSE, 0, 0); }

void TfrmMainDnSetup::SetModified() { FModified = true; }

void TfrmMainDnSetup::edPswdChange() {
  FModified = true;
  // The typed password replaces the stored one that did not decipher.
  keepStoredPassword_ = false;
}

void TfrmMainDnSetup::chkUserPswdClick() {
  UpdateServiceUserControls();
  FModified = true;
}

void TfrmMainDnSetup::spinIntervalExit() { spinInterval_.ClampTyped(); }

void TfrmMainDnSetup::spinLogSizeExit() { spinLogSize_.ClampTyped(); }

}  // namespace varto::setup
