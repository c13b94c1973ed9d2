#include "setup/service_state.hpp"

#include "platform/win/service_manager.hpp"

namespace varto::setup {

ServiceForStatus OpenServiceForStatus(const wchar_t* name) {
  ServiceForStatus opened;
  // All access, as before: with connect access alone the panel's pending test
  // fails under Wine (the start seen as settled early); cause not yet found.
  opened.manager = win::OpenServiceManager(SC_MANAGER_ALL_ACCESS);
  if (!opened.manager) return opened;
  opened.service.Reset(::OpenServiceW(opened.manager.Get(), name, SERVICE_QUERY_STATUS));
  if (!opened.service) opened.manager.Reset();
  return opened;
}

DWORD GetServiceState(const ServiceForStatus& service) {
  SERVICE_STATUS status{};
  if (!service || !::QueryServiceStatus(service.service.Get(), &status)) return 0;
  return status.dwCurrentState;
}

void SendControl(DWORD access, DWORD control) {
  const win::UniqueServiceHandle service = win::TryOpenFileService(access);
  SERVICE_STATUS status{};
  if (service) ::ControlService(service.Get(), control, &status);
}

}  // namespace varto::setup
