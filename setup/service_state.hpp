#pragma once
// What the setup program asks the service control manager about the
// service "FTPVartoFileService", and the controls it sends it.
#include <windows.h>

#include "platform/win/unique_handle.hpp"

namespace varto::setup {

// The manager and the service, opened to query the status; both null when
// the manager cannot be opened or the service does not exist.
struct ServiceForStatus {
  win::UniqueServiceHandle manager;
  win::UniqueServiceHandle service;
  explicit operator bool() const { return service.Valid(); }
};

ServiceForStatus OpenServiceForStatus(const wchar_t* name);

// dwCurrentState of the service's status; 0 when it cannot be queried.
DWORD GetServiceState(const ServiceForStatus& service);

// A control whose failure the refresh after it shows.
void SendControl(DWORD access, DWORD control);

}  // namespace varto::setup
