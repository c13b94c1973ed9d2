// A service that hangs in "start pending" for the tests: registered under the
// file service's name with the path of a file as its argument, it reports
// START_PENDING, its checkpoint rising each second, until that file exists
// (at most two minutes), and then STOPPED. Run with "/install" or
// "/uninstall", as the setup program runs the service program, it hangs for
// a minute and ends having done nothing.
#include <windows.h>

#include "platform/win/file_service_name.hpp"

namespace {

const wchar_t* releaseFile = L"";

DWORD WINAPI Handler(DWORD /*control*/, DWORD /*type*/, void* /*event*/, void* /*context*/) {
  return ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD /*argc*/, wchar_t** /*argv*/) {
  const SERVICE_STATUS_HANDLE handle =
      ::RegisterServiceCtrlHandlerExW(varto::win::kFileServiceName, &Handler, nullptr);
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = SERVICE_START_PENDING;
  status.dwWaitHint = 2000;
  for (DWORD second = 1; second <= 120; ++second) {
    if (::GetFileAttributesW(releaseFile) != INVALID_FILE_ATTRIBUTES) break;
    status.dwCheckPoint = second;
    ::SetServiceStatus(handle, &status);
    ::Sleep(1000);
  }
  status.dwCurrentState = SERVICE_STOPPED;
  status.dwCheckPoint = 0;
  status.dwWaitHint = 0;
  ::SetServiceStatus(handle, &status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 &&
      (::lstrcmpiW(argv[1], L"/install") == 0 || ::lstrcmpiW(argv[1], L"/uninstall") == 0)) {
    ::Sleep(60000);
    return 0;
  }
  if (argc > 1) releaseFile = argv[1];
  wchar_t name[] = L"FTPVartoFileService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
