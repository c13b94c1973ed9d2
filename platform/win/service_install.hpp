#pragma once
// The service program's INSTALL and UNINSTALL switches.

namespace varto {

// Registers the service "FTPVartoFileService" for the running program: own
// process, automatic start, normal error control, the local system account.
// The program's path is registered quoted when it has a blank, so that no
// program planted at the blank's place runs instead. Success shows "Service
// installed successfully" unless silent; a failure always shows its box.
// The program is registered as the message file of the service's event
// source. Returns the exit code: 0 on success.
int InstallFileService(bool silent);

// Deletes the registration and the event source; the same boxes for the
// uninstall.
int UninstallFileService(bool silent);

}  // namespace varto
