/*
 * Registers and removes the service, telling the user the result in message boxes and the caller
 * in an exit code of 0 or 1. Installing creates the service first and its event source second;
 * uninstalling takes them away in the same order. A step that fails shows its box and ends the
 * function, while `silent` holds back the success box alone.
 */
#include "platform/win/service_install.hpp"

#include <windows.h>

#include <string>

#include "platform/win/event_source.hpp"
#include "platform/win/file_service_name.hpp"
#include "platform/win/program_path.hpp"
#include "platform/win/quoted_path.hpp"
#include "platform/win/service_manager.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

using win::kFileServiceName;

void ShowBox(const std::string& text, const wchar_t* caption, UINT icon) {
  ::MessageBoxW(nullptr, win::ToWide(text).c_str(), caption, MB_OK | icon | MB_SETFOREGROUND);
}

// What the system says when the control manager cannot be opened.
int ManagerUnavailable() {
  ShowBox(win::SystemErrorText(::GetLastError()), L"FTPVartoService", MB_ICONERROR);
  return 1;
}

// `action` is "install" or "uninstall".
int Failed(const char* action, DWORD error = ::GetLastError()) {
  // The default argument is evaluated at the call, so the last error is read before this body can
  // disturb it. The event source functions return their status instead, and that is passed in.
  const std::string reason = win::SystemErrorText(error);
  // The text as the system has always written it.
  ShowBox("Service \"" + win::ToUtf8(kFileServiceName) + "\" failed to " + action +
              " with error: \"" + reason + "\"",
          L"Error", MB_ICONERROR);
  return 1;
}

}  // namespace

int InstallFileService(bool silent) {
  const win::UniqueServiceHandle manager = win::OpenServiceManager(SC_MANAGER_CREATE_SERVICE);
  if (!manager) return ManagerUnavailable();
  const std::wstring command = win::QuotedWhenBlank(win::ProgramPath());
  const win::UniqueServiceHandle service(
      ::CreateServiceW(manager.Get(), kFileServiceName, kFileServiceName, SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) return Failed("install");
  // Without its event source the service's entries read as unknown events:
  // no half installation.
  const LSTATUS registered = win::AddEventSource(kFileServiceName, win::ProgramPath());
  // The status is a value of its own, so DeleteService cannot overwrite it before the box shows
  // it.
  if (registered != ERROR_SUCCESS) {
    ::DeleteService(service.Get());
    return Failed("install", static_cast<DWORD>(registered));
  }
  if (!silent) ShowBox("Service installed successfully", L"Information", MB_ICONINFORMATION);
  return 0;
}

int UninstallFileService(bool silent) {
  const win::UniqueServiceHandle service = win::TryOpenFileService(DELETE);
  // A null handle skips DeleteService, so the last error belongs to whichever step failed.
  if (!service || !::DeleteService(service.Get())) return Failed("uninstall");
  const LSTATUS removed = win::RemoveEventSource(kFileServiceName);
  if (removed != ERROR_SUCCESS) return Failed("uninstall", static_cast<DWORD>(removed));
  if (!silent) ShowBox("Service uninstalled successfully", L"Information", MB_ICONINFORMATION);
  return 0;
}

}  // namespace varto
