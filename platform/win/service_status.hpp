#pragma once
// What the service control manager is told about the service: its state, the
// controls that state accepts and, while a state is pending, a checkpoint
// that rises every second against a wait hint of three: the services console
// and `net stop` take a pending state whose checkpoint stands still beyond
// the hint for a hung service.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace varto::win {

class ServiceStatus {
 public:
  ServiceStatus() = default;
  ~ServiceStatus();
  ServiceStatus(const ServiceStatus&) = delete;
  ServiceStatus& operator=(const ServiceStatus&) = delete;

  void Attach(SERVICE_STATUS_HANDLE handle);
  // Stop, pause/continue and shutdown are accepted while running, paused or
  // pausing (a pause waits for the cycle that runs), nothing while a start or
  // stop is pending.
  void Report(DWORD state, DWORD exitCode = NO_ERROR);
  // Reports `state` only while the service is still `from`: a pause that
  // settles after a continue or stop changes nothing.
  void Settle(DWORD from, DWORD state);
  // The current status once more (interrogate).
  void ReportAgain();
  DWORD State() const;

 private:
  // Under the lock.
  void Set(DWORD state, DWORD exitCode);
  void Send();
  // The ticker's thread: raises the checkpoint while a state is pending.
  void Tick();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SERVICE_STATUS_HANDLE handle_ = nullptr;
  SERVICE_STATUS status_{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, NO_ERROR, 0, 0, 0};
  bool ending_ = false;
  std::thread ticker_;
};

}  // namespace varto::win
