/*
 * Keeps the service's state and reports it to the control manager, with a ticker thread that shows
 * progress while a state is pending. Reports and ticks change one status structure under one
 * mutex, and a condition variable wakes the ticker when the state changes. Until Attach has
 * supplied the handle, changes are recorded but not sent.
 */
#include "platform/win/service_status.hpp"

#include <chrono>

#include "platform/win/service_manager.hpp"

namespace varto::win {
namespace {

constexpr std::chrono::milliseconds kTick{1000};
// In milliseconds, three ticks long, so the checkpoint normally rises before the hint runs out.
constexpr DWORD kWaitHint = 3000;

DWORD AcceptedControls(DWORD state) {
  if (state == SERVICE_RUNNING || state == SERVICE_PAUSED || state == SERVICE_PAUSE_PENDING) {
    return SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  }
  return 0;
}

}  // namespace

ServiceStatus::~ServiceStatus() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  // Joined outside the lock, since the ticker needs the mutex to wake and see `ending_`.
  if (ticker_.joinable()) ticker_.join();
}

void ServiceStatus::Attach(SERVICE_STATUS_HANDLE handle) {
  const std::lock_guard lock(mutex_);
  handle_ = handle;
  if (!ticker_.joinable()) ticker_ = std::thread([this] { Tick(); });
}

void ServiceStatus::Report(DWORD state, DWORD exitCode) {
  const std::lock_guard lock(mutex_);
  Set(state, exitCode);
}

void ServiceStatus::Settle(DWORD from, DWORD state) {
  const std::lock_guard lock(mutex_);
  // If a stop was reported while a pause was pending, the state is no longer `from` and the late
  // pause is dropped.
  if (status_.dwCurrentState == from) Set(state, NO_ERROR);
}

void ServiceStatus::Set(DWORD state, DWORD exitCode) {
  status_.dwCurrentState = state;
  status_.dwControlsAccepted = AcceptedControls(state);
  status_.dwWin32ExitCode = exitCode;
  // A pause from running starts at 1, each full tick adds one, and paused sets it back to 0.
  status_.dwCheckPoint = IsPending(state) ? status_.dwCheckPoint + 1 : 0;
  status_.dwWaitHint = IsPending(state) ? kWaitHint : 0;
  Send();
  changed_.notify_all();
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

void ServiceStatus::Tick() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!IsPending(status_.dwCurrentState)) {
      changed_.wait(lock);
      continue;
    }
    // A new report within the tick starts it again.
    if (changed_.wait_for(lock, kTick) == std::cv_status::timeout && !ending_ &&
        IsPending(status_.dwCurrentState)) {
      ++status_.dwCheckPoint;
      Send();
    }
  }
}

}  // namespace varto::win
