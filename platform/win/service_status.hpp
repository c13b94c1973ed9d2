#pragma once
// What the service control manager is told about the service: its state, the
// controls that state accepts and, while pending, the wait hint of 500 ms.
#include <windows.h>

#include <mutex>

namespace varto::win {

class ServiceStatus {
 public:
  void Attach(SERVICE_STATUS_HANDLE handle);
  // Stop, pause/continue and shutdown are accepted while running or paused,
  // nothing while a start or stop is pending.
  void Report(DWORD state, DWORD exitCode = NO_ERROR);
  // The current status once more (interrogate).
  void ReportAgain();
  DWORD State() const;

 private:
  void Send();

  mutable std::mutex mutex_;
  SERVICE_STATUS_HANDLE handle_ = nullptr;
  SERVICE_STATUS status_{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, NO_ERROR, 0, 0, 0};
};

}  // namespace varto::win
