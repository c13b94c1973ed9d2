#include "service/service_host.hpp"

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/base/path_helpers.hpp"
#include "common/config/secret_warnings.hpp"
#include "common/config/setting_names.hpp"
#include "common/scheduler/production_service.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/event_log_sink.hpp"
#include "platform/win/file_service_name.hpp"
#include "platform/win/program_path.hpp"
#include "platform/win/registry_key.hpp"
#include "platform/win/service_status.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

using win::kFileServiceName;

std::string ProgramFileName() { return GetLastPathElement(win::ToUtf8(win::ProgramPath())); }

class FileServiceHost {
 public:
  FileServiceHost()
      : attention_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        mainThread_([this] { Wake(); }),
        production_(events_, mainThread_),
        service_(production_.Service()) {}

  int Run() {
    current = this;
    std::thread dispatcher([this] { Dispatch(); });
    ServeMainThread();
    if (workerStarted_) EndWorker();
    dispatcher.join();
    return exitCode_;
  }

 private:
  static void WINAPI ServiceMain(DWORD /*argc*/, LPWSTR* /*argv*/) { current->Start(); }

  static DWORD WINAPI Control(DWORD control, DWORD /*type*/, LPVOID /*data*/, LPVOID context) {
    return static_cast<FileServiceHost*>(context)->OnControl(control);
  }

  // The dispatcher thread: connected to the service control manager until
  // the service has stopped.
  void Dispatch() {
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kFileServiceName), &ServiceMain},
                                    {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
      const DWORD error = ::GetLastError();
      EventLogSink(ProgramFileName()).ReportError(win::SystemErrorText(error));
      exitCode_ = 1;
    }
    dispatcherEnded_ = true;
    Wake();
  }

  // The service's start, on the thread the control manager gave it.
  void Start() {
    const SERVICE_STATUS_HANDLE handle =
        ::RegisterServiceCtrlHandlerExW(kFileServiceName, &Control, this);
    if (handle == nullptr) {
      events_.ReportError("Service failed on start: " + win::SystemErrorText(::GetLastError()));
      return;
    }
    status_.Attach(handle);
    status_.Report(SERVICE_START_PENDING);
    try {
      service_.ServiceStart([] { return OpenRegistryConfigKey(); });
    } catch (const std::exception& error) {
      // "Service failed on %s: %s" with "start" and the error's text.
      events_.ReportError(std::string("Service failed on start: ") + error.what());
      status_.Report(SERVICE_STOPPED);
      return;
    }
    // It holds "ServicePswd"; a warning, and the service goes on.
    WarnIfOthersRead(events_, "Settings key", "HKEY_LOCAL_MACHINE\\" + std::string(kConfigKeyPath),
                     [] {
                       const std::unique_ptr<RegistryKey> key = RegistryKey::Open(false);
                       return key ? key->OtherReaders() : std::string();
                     });
    WarnOfReadableFolders();
    workerStarted_ = true;
    status_.Report(SERVICE_RUNNING);
    Wake();
  }

  // What comes down and the logs lie in these folders: a warning for each
  // that others may read, and the service goes on. One not there or named
  // twice is checked no more.
  void WarnOfReadableFolders() {
    const std::unique_ptr<RegistryKey> key = RegistryKey::Open(false);
    if (!key) return;
    std::set<std::string> checked;
    for (const char* name :
         {setting::kTargetDir, setting::kMessageDir, setting::kLogDirDown, setting::kLogDirUp}) {
      std::optional<std::string> folder;
      try {
        folder = key->ReadString(name);
      } catch (const std::exception& error) {
        events_.ReportWarning(std::string("Folder ") + name + ": " + error.what());
        continue;
      }
      if (!folder || folder->empty() || !checked.insert(*folder).second) continue;
      const DWORD kind = ::GetFileAttributesW(win::ToWide(*folder).c_str());
      if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
      WarnIfOthersRead(events_, "Folder", *folder,
                       [&] { return win::OtherFolderReaders(*folder); });
    }
  }

  // The control requests; none of them waits for the worker. A pending state
  // lasts as long as the cycle that runs, its checkpoint rising meanwhile.
  DWORD OnControl(DWORD control) {
    switch (control) {
      case SERVICE_CONTROL_STOP:
        stopRequested_ = true;
        status_.Report(SERVICE_STOP_PENDING);
        service_.ServiceStop();
        return NO_ERROR;
      case SERVICE_CONTROL_PAUSE:
        // Paused once the worker holds: a running cycle ends first.
        status_.Report(SERVICE_PAUSE_PENDING);
        service_.ServicePause([this] { status_.Settle(SERVICE_PAUSE_PENDING, SERVICE_PAUSED); });
        return NO_ERROR;
      case SERVICE_CONTROL_CONTINUE:
        service_.ServiceContinue();
        status_.Report(SERVICE_RUNNING);
        return NO_ERROR;
      case SERVICE_CONTROL_SHUTDOWN:
        // The worker is not told; the process ends once the main thread is
        // free.
        shutdown_ = true;
        status_.Report(SERVICE_STOP_PENDING);
        Wake();
        return NO_ERROR;
      case SERVICE_CONTROL_INTERROGATE:
        status_.ReportAgain();
        return NO_ERROR;
      default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  // The main thread's loop: the cycles handed over and the thread's window
  // messages, until the worker has ended, the system shuts down or the
  // dispatcher has returned. The wake-up is an event, not a message: a cycle
  // handles the thread's messages itself and would swallow one.
  void ServeMainThread() {
    const HANDLE attention = attention_.Get();
    while (!dispatcherEnded_ && !shutdown_ && !(workerStarted_ && mainThread_.Closed())) {
      const DWORD woken = ::MsgWaitForMultipleObjects(1, &attention, FALSE, INFINITE, QS_ALLINPUT);
      if (woken == WAIT_OBJECT_0) {
        mainThread_.RunPending();
      } else if (woken == WAIT_OBJECT_0 + 1) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          ::TranslateMessage(&message);
          ::DispatchMessageW(&message);
        }
      } else {
        events_.ReportError("FTPVarto service: the main thread cannot wait: " +
                            win::SystemErrorText(::GetLastError()));
        return;
      }
    }
  }

  // The process is ending: the worker goes too, after the cycle it may have
  // handed over in the meantime, so that no log line is cut short.
  void EndWorker() {
    service_.ServiceStop();
    while (!mainThread_.Closed()) {
      ::WaitForSingleObject(attention_.Get(), INFINITE);
      mainThread_.RunPending();
    }
    service_.WaitForWorker();
    if (status_.State() == SERVICE_STOPPED) return;
    // A worker that ended unasked failed: the control manager's recovery
    // can start the service again.
    const bool asked = stopRequested_ || shutdown_;
    status_.Report(SERVICE_STOPPED, asked ? NO_ERROR : ERROR_EXCEPTION_IN_SERVICE);
  }

  void Wake() { ::SetEvent(attention_.Get()); }

  static inline FileServiceHost* current = nullptr;  // for the service's main routine

  win::UniqueKernelObject attention_;
  EventLogSink events_;
  MainThreadQueue mainThread_;
  ProductionFileService production_;
  TFTPVartoFileService& service_;
  win::ServiceStatus status_;
  std::atomic<bool> workerStarted_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> shutdown_{false};
  std::atomic<bool> dispatcherEnded_{false};
  int exitCode_ = 0;
};

}  // namespace

int RunFileService() {
  FileServiceHost host;
  return host.Run();
}

}  // namespace varto
