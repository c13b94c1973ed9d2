// The tests' hand on the service control manager (Wine's sc cannot pause or
// continue): ftpvarto_service_control COMMAND [ARGS]
//   start | stop | pause | continue | interrogate   the request; exit 1 with the
//                                                   system's text when refused
//   query                     "STATE EXITCODE PID", e.g. "RUNNING 0 312"
//   wait STATE SECONDS        until the service is in STATE; exit 1 on time-out
//   pending STATE RISES SECONDS
//                             while the service stays in STATE, until its
//                             checkpoint has risen RISES times: "checkpoints
//                             1 2 3, wait hint N ms"; exit 1 when it leaves
//                             STATE, the checkpoint falls or time runs out
//   config                    "name=value" lines of the registration; the
//                             recovery as failure=reset=SECONDS ACTION/DELAY
//                             ..., or why it cannot be read
//   delete                    removes the registration
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/file_service_name.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace {

using varto::win::UniqueServiceHandle;

// Must come straight after the failed call: it reads the thread's last error, which another
// Windows call in between could overwrite. It returns 1 so that callers can hand the result on as
// the exit code.
int Refused(const char* what) {
  std::printf("%s: %s\n", what, varto::win::SystemErrorText(::GetLastError()).c_str());
  return 1;
}

// These spellings are also what wait and pending compare their STATE argument with, so changing
// one changes the command line. A misspelled STATE matches nothing: wait then runs to its
// time-out, pending ends at its first look.
const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "STOPPED";
    case SERVICE_START_PENDING:
      return "START_PENDING";
    case SERVICE_STOP_PENDING:
      return "STOP_PENDING";
    case SERVICE_RUNNING:
      return "RUNNING";
    case SERVICE_CONTINUE_PENDING:
      return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING:
      return "PAUSE_PENDING";
    case SERVICE_PAUSED:
      return "PAUSED";
    default:
      return "UNKNOWN";
  }
}

const char* StartTypeName(DWORD type) {
  switch (type) {
    case SERVICE_AUTO_START:
      return "auto";
    case SERVICE_DEMAND_START:
      return "demand";
    case SERVICE_DISABLED:
      return "disabled";
    default:
      return "other";
  }
}

// Success means the request was accepted, not that the new state is reached; a script follows up
// with wait. The status that ControlService fills in is dropped.
int Control(SC_HANDLE service, DWORD code, const char* what) {
  SERVICE_STATUS status{};
  if (!::ControlService(service, code, &status)) return Refused(what);
  return 0;
}

int Query(SC_HANDLE service) {
  // The process id is only in this extended status, not in the plain SERVICE_STATUS that Wait and
  // Pending read.
  SERVICE_STATUS_PROCESS status{};
  DWORD size = 0;
  if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &size)) {
    return Refused("query");
  }
  std::printf("%s %lu %lu\n", StateName(status.dwCurrentState), status.dwWin32ExitCode,
              status.dwProcessId);
  return 0;
}

// Returns nothing, so an unreadable recovery setting becomes a line of the output and leaves the
// exit code of config at 0.
void PrintFailureActions(SC_HANDLE service) {
  DWORD size = 0;
  ::QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &size);
  // The call above has no buffer and is expected to fail; it only reports the bytes needed. That
  // is more than the structure's own size, since the action array it points to lies in the same
  // buffer.
  std::vector<BYTE> buffer(size);
  auto* actions = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer.data());
  // With size still 0 the second call is skipped, so the error printed is the first call's.
  if (size == 0 || !::QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                                           size, &size)) {
    std::printf("failure=unreadable: %s\n", varto::win::SystemErrorText(::GetLastError()).c_str());
    return;
  }
  std::printf("failure=reset=%lu", actions->dwResetPeriod);
  for (DWORD i = 0; i < actions->cActions; ++i) {
    const SC_ACTION& action = actions->lpsaActions[i];
    // The delay is in milliseconds while the reset period is in seconds: "reset=60 restart/5000"
    // restarts after five seconds and clears the failure count after a minute.
    std::printf(" %s/%lu", action.Type == SC_ACTION_RESTART ? "restart" : "other", action.Delay);
  }
  std::printf("\n");
}

int Wait(SC_HANDLE service, const std::string& state, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  SERVICE_STATUS status{};
  for (;;) {
    if (!::QueryServiceStatus(service, &status)) return Refused("query");
    if (state == StateName(status.dwCurrentState)) return 0;
    // Tested after the state, so a service that gets there during the last sleep still counts, and
    // SECONDS of 0 still takes one look.
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("still %s\n", StateName(status.dwCurrentState));
  return 1;
}

// Polls the status and counts changes of the checkpoint. With RISES 2 and polls reading 1, 1, 2,
// 3, risen goes 0, 0, 1, 2 and the output lists 1 2 3.
int Pending(SC_HANDLE service, const std::string& state, int rises, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string seen;
  DWORD last = 0;
  int risen = -1;  // the first checkpoint seen is no rise
  for (;;) {
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service, &status)) return Refused("query");
    // Holds for the first poll too: the service must already be in STATE when the command starts,
    // or it ends with an empty list.
    if (state != StateName(status.dwCurrentState)) {
      std::printf("%s after checkpoints%s\n", StateName(status.dwCurrentState), seen.c_str());
      return 1;
    }
    // The test for risen < 0 lets the first checkpoint in even when it is 0, the value last starts
    // with.
    if (risen < 0 || status.dwCheckPoint != last) {
      if (risen >= 0 && status.dwCheckPoint < last) {
        std::printf("checkpoint fell: %s %lu\n", seen.c_str(), status.dwCheckPoint);
        return 1;
      }
      // One per change seen, whatever its size: a step from 1 to 4 between two polls is one rise.
      ++risen;
      last = status.dwCheckPoint;
      seen += " " + std::to_string(last);
    }
    if (risen >= rises) {
      std::printf("checkpoints%s, wait hint %lu ms\n", seen.c_str(), status.dwWaitHint);
      return 0;
    }
    if (std::chrono::steady_clock::now() > end) {
      std::printf("still %s, checkpoints%s\n", state.c_str(), seen.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int Config(SC_HANDLE service) {
  DWORD size = 0;
  ::QueryServiceConfigW(service, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  // A size of 0 means the sizing call failed for another reason than the missing buffer; its error
  // is then the one reported.
  if (size == 0 || !::QueryServiceConfigW(service, config, size, &size)) return Refused("config");
  const auto text = [](const wchar_t* value) {
    return value == nullptr ? std::string() : varto::win::ToUtf8(value);
  };
  std::printf("path=%s\n", text(config->lpBinaryPathName).c_str());
  std::printf("start=%s\n", StartTypeName(config->dwStartType));
  // Compared as a whole, so a type with a further flag set, such as the interactive one, prints 0.
  std::printf("own_process=%d\n", config->dwServiceType == SERVICE_WIN32_OWN_PROCESS ? 1 : 0);
  std::printf("error_normal=%d\n", config->dwErrorControl == SERVICE_ERROR_NORMAL ? 1 : 0);
  std::printf("account=%s\n", text(config->lpServiceStartName).c_str());
  std::printf("display=%s\n", text(config->lpDisplayName).c_str());
  std::printf("group=%s\n", text(config->lpLoadOrderGroup).c_str());
  PrintFailureActions(service);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: ftpvarto_service_control start|stop|pause|continue|interrogate|query|"
        "wait STATE SECONDS|pending STATE RISES SECONDS|config|delete\n",
        stderr);
    return 2;
  }
  const std::string command = argv[1];
  const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return Refused("OpenSCManager");
  // Opened before the command is looked at, so without a registered service even a misspelled
  // command exits 1, not 2.
  const UniqueServiceHandle service(
      ::OpenServiceW(manager.Get(), varto::win::kFileServiceName, SERVICE_ALL_ACCESS));
  if (!service) return Refused("OpenService");
  // Returns while the service may still be in START_PENDING.
  if (command == "start") return ::StartServiceW(service.Get(), 0, nullptr) ? 0 : Refused("start");
  if (command == "stop") return Control(service.Get(), SERVICE_CONTROL_STOP, "stop");
  if (command == "pause") return Control(service.Get(), SERVICE_CONTROL_PAUSE, "pause");
  if (command == "continue") return Control(service.Get(), SERVICE_CONTROL_CONTINUE, "continue");
  if (command == "interrogate") {
    return Control(service.Get(), SERVICE_CONTROL_INTERROGATE, "interrogate");
  }
  if (command == "query") return Query(service.Get());
  // A wrong number of arguments falls through to the unknown command message and exit 2.
  if (command == "wait" && argc == 4) return Wait(service.Get(), argv[2], std::atoi(argv[3]));
  if (command == "pending" && argc == 5) {
    return Pending(service.Get(), argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (command == "config") return Config(service.Get());
  // Only marks the service for deletion; the entry goes once it has stopped and every open handle
  // to it is closed.
  if (command == "delete") return ::DeleteService(service.Get()) ? 0 : Refused("delete");
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}
