#pragma once
// The alert program Zorvane.exe, which lies beside the service program: how
// the setup program finds, starts and closes it and stamps its check time.
#include <string>

namespace varto::setup {

// The value of the Windows Run key that starts it with Windows.
inline constexpr char kAlertRunKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kAlertRunValue[] = "MarbexFTPVartoAlerter";
inline constexpr char kAlertProgramName[] = "Zorvane.exe";

// The Run value that starts the program at `path` with Windows: the path,
// quoted when it has a blank. Empty when the path is not a full one (the
// service's path empty or relative): Windows would look such a name up in
// folders that others may write.
std::string AlertRunValue(const std::string& path);

// The program beside the service program `serviceProgram`: the directory
// part of its path, with its backslash, and Zorvane.exe; the bare name when
// the path is empty.
std::string GetAlertProgramPath(const std::string& serviceProgram);

// Whether the Run key holds the value; false when the key is missing or
// cannot be opened with full access.
bool IsAlertAutostartRegistered();

// The Run value written for the program at `path` when a file is there and
// the path is a full one; otherwise nothing. Throws SettingsError.
void RegisterAlertAutostart(const std::string& path);

// The Run value deleted when it is there. Throws SettingsError.
void UnregisterAlertAutostart();

// A running process whose executable is Zorvane.exe, in any letter case.
bool IsAlertProgramRunning();

// Started hidden through the shell; a file that is not there starts nothing.
void StartAlertProgram(const std::string& path);

// WM_CLOSE queued to its window "FTPVartoAlerter", when there is one.
void CloseAlertProgram();

// The current local time less `minutes`, as an OLE Automation date.
double MinutesBeforeNow(int minutes);

// "LastAlertCheckTime" of the settings key: 8 bytes, REG_BINARY. Throws
// SettingsError.
void WriteLastAlertCheckTime(double oleDate);

}  // namespace varto::setup
