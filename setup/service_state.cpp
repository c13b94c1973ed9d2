/*
 * Asks about and controls one service through a handle that lives only for the call, so nothing is
 * kept between calls.
 */
#include "setup/service_state.hpp"

#include "platform/win/service_manager.hpp"

namespace varto::setup {

DWORD QueryServiceState() {
  const win::UniqueServiceHandle service = win::TryOpenFileService(SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  if (!service || !::QueryServiceStatus(service.Get(), &status)) return 0;
  return status.dwCurrentState;
}

void SendControl(DWORD access, DWORD control) {
  const win::UniqueServiceHandle service = win::TryOpenFileService(access);
  SERVICE_STATUS status{};
  // A service that cannot be opened is passed over in silence.
  if (service) ::ControlService(service.Get(), control, &status);
}

}  // namespace varto::setup
