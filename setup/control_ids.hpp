#pragma once
// The settings window's controls and menu items by number: the window's
// handlers and the GUI tests know them by these.

namespace varto::setup {

enum ControlId : int {
  kLabel9 = 100,
  kLabel1,
  kEdTarget,
  kSpeedButton1,
  kLabel5,
  kEdMsgDir,
  kSpeedButton2,
  kSbMsgView,
  kLabel3,
  kEdLog,
  kSpeedButton3,
  kSbLogView,
  kLabel6,
  kEdKey,
  kSpeedButton8,
  kLabel4,
  kSpinInterval,
  kChLogFileNotFound,
  kLabel2,
  kSpinLogSize,
  kChkUseAlert,
  kImage2,
  kSbTools,
  kButton1,
  kButton2,
  kGroupBox1,
  kEdService,
  kSpeedButton4,
  kBtnInstall,
  kSbRun,
  kSbPause,
  kSbStop,
  kBtnUninstall,
  kLabel11,
  kLblVersion,
  kStStatus,
  kChkUserPswd,
  kLabel10,
  kLabel7,
  kEdUser,
  kLabel8,
  kEdPswd,
  kImage1,
  kBevel1,
  // The up-down halves of the spin edits.
  kSpinIntervalButtons,
  kSpinLogSizeButtons,
  // pmTools
  kMiConnectTest = 200,
  kMiLogView,
  kZobrazitsouborzprv1,
};

// The pictures among the program's resources.
enum PictureId : int {
  kPictureFolder = 300,
  kPictureView,
  kPictureTools,
  kPictureRun,
  kPicturePause,
  kPictureStop,
  kPictureInstall,
  kPictureUninstall,
  kPictureAlert,
};

}  // namespace varto::setup
