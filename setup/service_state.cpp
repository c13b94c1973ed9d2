#include "setup/service_state.hpp"

#include "platform/win/file_service_name.hpp"

namespace varto::setup {

ServiceForStatus OpenServiceForStatus(const wchar_t* name) {
  ServiceForStatus opened;
  opened.manager.Reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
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

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

win::UniqueServiceHandle OpenForControl(DWORD access) {
  const win::UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return {};
  return win::UniqueServiceHandle(::OpenServiceW(manager.Get(), win::kFileServiceName, access));
}

void SendControl(DWORD access, DWORD control) {
  const win::UniqueServiceHandle service = OpenForControl(access);
  SERVICE_STATUS status{};
  if (service) ::ControlService(service.Get(), control, &status);
}

}  // namespace varto::setup
