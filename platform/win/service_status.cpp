#include "platform/win/service_status.hpp"

namespace varto::win {
namespace {

constexpr DWORD kWaitHint = 500;

bool Pending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
}

DWORD AcceptedControls(DWORD state) {
  if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) {
    return SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  }
  return 0;
}

}  // namespace

void ServiceStatus::Attach(SERVICE_STATUS_HANDLE handle) {
  const std::lock_guard lock(mutex_);
  handle_ = handle;
}

void ServiceStatus::Report(DWORD state, DWORD exitCode) {
  const std::lock_guard lock(mutex_);
  status_.dwCurrentState = state;
  status_.dwControlsAccepted = AcceptedControls(state);
  status_.dwWin32ExitCode = exitCode;
  status_.dwCheckPoint = Pending(state) ? status_.dwCheckPoint + 1 : 0;
  status_.dwWaitHint = Pending(state) ? kWaitHint : 0;
  Send();
}

void ServiceStatus::ReportAgain() {
  const std::lock_guard lock(mutex_);
  Send();
}

DWORD ServiceStatus::State() const {
  const std::lock_guard lock(mutex_);
  return status_.dwCurrentState;
}

void ServiceStatus::Send() {
  if (handle_ != nullptr) ::SetServiceStatus(handle_, &status_);
}

}  // namespace varto::win
