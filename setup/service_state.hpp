#pragma once
// What the setup program asks the service control manager about the
// service "FTPVartoFileService", and the controls it sends it.
#include <windows.h>

namespace varto::setup {

// dwCurrentState of the service's status; 0 when the service does not exist
// or cannot be queried.
DWORD QueryServiceState();

// A control whose failure the refresh after it shows.
void SendControl(DWORD access, DWORD control);

}  // namespace varto::setup
