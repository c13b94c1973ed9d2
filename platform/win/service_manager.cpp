/*
 * Opens the control manager and, through it, the service. Open does the work for both service
 * openers and carries the error code along with the handle; one opener hands a failure on as the
 * thread's last error, the other as an exception.
 */
#include "platform/win/service_manager.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win/file_service_name.hpp"
#include "platform/win/system_message.hpp"

namespace varto::win {
namespace {

struct Opening {
  UniqueServiceHandle service;
  const char* failed;  // what could not be opened
  DWORD error;         // taken before the manager's handle closes
};

Opening Open(DWORD access) {
  const UniqueServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
  if (!manager) return {{}, "Cannot open the service control manager", ::GetLastError()};
  UniqueServiceHandle service(::OpenServiceW(manager.Get(), kFileServiceName, access));
  // A successful call need not reset the last error, so it is read only after a failure.
  const DWORD error = service ? ERROR_SUCCESS : ::GetLastError();
  return {std::move(service), "Cannot open the service", error};
}

}  // namespace

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

UniqueServiceHandle OpenServiceManager(DWORD access) {
  return UniqueServiceHandle(::OpenSCManagerW(nullptr, nullptr, access));
}

UniqueServiceHandle TryOpenFileService(DWORD access) {
  Opening opening = Open(access);
  // Closing the manager's handle on the way out of Open may change the last error, so the saved
  // code is put back.
  if (!opening.service) ::SetLastError(opening.error);
  return std::move(opening.service);
}

UniqueServiceHandle OpenFileService(DWORD access) {
  Opening opening = Open(access);
  if (!opening.service) {
    throw std::runtime_error(std::string(opening.failed) + ": " + SystemErrorText(opening.error));
  }
  return std::move(opening.service);
}

}  // namespace varto::win
