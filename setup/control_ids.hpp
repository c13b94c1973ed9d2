#pragma once
// The settings window's controls and menu items by number: the window's
// handlers know them by these, the GUI tests by their names (the window
// driver's table is made from this file when it is built). The numbers stay
// as they are: each is written out, a new one takes a free number.
// The names are those the program has always given its controls: the form
// designer's numbered defaults where no one renamed a control (Label9,
// SpeedButton8, Button1), and Zobrazitsouborzprv1, the name the designer
// made of the menu item's caption "Zobrazit soubor zpráv" by dropping its
// blanks and accents.

namespace varto::setup {

enum ControlId : int {
  kWindow = 0,                 // the window itself, as the parent of its controls; no control
  kLabel9 = 100,               // the red note on network folders
  kLabel1 = 101,               // names the target folder
  kEdTarget = 102,             // the folder deciphered data files go to
  kSpeedButton1 = 103,         // chooses the target folder
  kLabel5 = 104,               // names the message folder
  kEdMsgDir = 105,             // the folder message files go to
  kSpeedButton2 = 106,         // chooses the message folder
  kSbMsgView = 107,            // opens a message file
  kLabel3 = 108,               // names the log folder
  kEdLog = 109,                // the folder of the download logs
  kSpeedButton3 = 110,         // chooses the log folder
  kSbLogView = 111,            // opens a log file
  kLabel6 = 112,               // names the key file
  kEdKey = 113,                // the download connection's key file
  kSpeedButton8 = 114,         // chooses the key file (a designer's default name)
  kLabel4 = 115,               // names the interval
  kSpinInterval = 116,         // minutes between two download cycles
  kChLogFileNotFound = 117,    // logs a cycle that found no file
  kLabel2 = 118,               // names the log size
  kSpinLogSize = 119,          // the largest log file in kB
  kChkUseAlert = 120,          // registers and starts the alert program
  kImage2 = 121,               // the alert program's picture
  kSbTools = 122,              // opens the tools menu
  kButton1 = 123,              // saves the settings
  kButton2 = 124,              // closes the window
  kGroupBox1 = 125,            // the service panel " Služba "
  kEdService = 126,            // the service program
  kSpeedButton4 = 127,         // chooses the service program
  kBtnInstall = 128,           // installs the service
  kSbRun = 129,                // starts or continues the service
  kSbPause = 130,              // pauses the service
  kSbStop = 131,               // stops the service
  kBtnUninstall = 132,         // uninstalls the service
  kLabel11 = 133,              // names the service's version
  kLblVersion = 134,           // the service program's version
  kStStatus = 135,             // the service's state
  kChkUserPswd = 136,          // runs the service under the account below
  kLabel10 = 137,              // the note that the account needs a new installation
  kLabel7 = 138,               // names the account
  kEdUser = 139,               // the service's account
  kLabel8 = 140,               // names the password
  kEdPswd = 141,               // the account's password
  kImage1 = 142,               // a hidden picture of the panel
  kBevel1 = 143,               // the frame under all controls
  kSpinIntervalButtons = 144,  // the interval's up-down
  kSpinLogSizeButtons = 145,   // the log size's up-down
  kMiConnectTest = 200,        // tools menu: tests the connection
  kMiLogView = 201,            // tools menu: opens a log file
  kZobrazitsouborzprv1 = 202,  // tools menu: opens a message file (named after its caption)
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
