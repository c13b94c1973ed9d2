#pragma once
// The service control manager as the service program and the setup program
// use it. Each opener asks for no more access than its caller needs: the
// manager opened to connect only, the service with the access asked for.
#include <windows.h>

#include "platform/win/unique_handle.hpp"

namespace varto::win {

// START, STOP, CONTINUE or PAUSE pending: the service is on its way.
bool IsPending(DWORD state);

// The manager with `access` (SC_MANAGER_CREATE_SERVICE to register a
// service); null when it cannot be opened, GetLastError tells why.
UniqueServiceHandle OpenServiceManager(DWORD access);

// The service "FTPVartoFileService" with `access`; null when the manager or
// the service cannot be opened, GetLastError tells why.
UniqueServiceHandle TryOpenFileService(DWORD access);

// The same; throws std::runtime_error "Cannot open the service control
// manager: " or "Cannot open the service: " and the system's text.
UniqueServiceHandle OpenFileService(DWORD access);

}  // namespace varto::win
