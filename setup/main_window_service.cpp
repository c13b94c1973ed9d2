// The service panel: the state of the service "FTPVartoFileService" as the
// control manager reports it, and its install, uninstall, run, pause and
// stop buttons.
#include <exception>
#include <initializer_list>
#include <string>

#include "common/cycle_files.hpp"
#include "common/secure_wipe.hpp"
#include "platform/win/file_service_name.hpp"
#include "platform/win/message_dialogs.hpp"
#include "platform/win/service_manager.hpp"
#include "platform/win/unique_handle.hpp"
#include "setup/alert_program.hpp"
#include "setup/main_window.hpp"
#include "setup/message_wait.hpp"
#include "setup/service_setup.hpp"
#include "setup/service_state.hpp"

namespace varto::setup {
namespace {

using win::kFileServiceName;

struct SettledState {
  DWORD state;
  const char* status;
  std::initializer_list<ControlId> enabled;
};

// The texts as the program has always shown them.
constexpr char kNotInstalled[] = "Služba není nainstalována";
constexpr char kPending[] = "Služba se spouští";
const SettledState kSettledStates[] = {
    {SERVICE_STOPPED, "Služba je zastavena", {kSbRun, kBtnUninstall}},
    {SERVICE_RUNNING, "Služba je spuštěna", {kSbStop, kSbPause}},
    {SERVICE_PAUSED, "Služba je pozastavena", {kSbRun}},
};

// The start errors worth telling, by their names.
const char* StartErrorName(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return "ERROR_ACCESS_DENIED";
    case ERROR_DEPENDENT_SERVICES_RUNNING:
      return "ERROR_DEPENDENT_SERVICES_RUNNING";
    case ERROR_INVALID_SERVICE_CONTROL:
      return "ERROR_INVALID_SERVICE_CONTROL";
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "ERROR_SERVICE_REQUEST_TIMEOUT";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
      return "ERROR_SERVICE_CANNOT_ACCEPT_CTRL";
    case ERROR_SERVICE_NOT_ACTIVE:
      return "ERROR_SERVICE_NOT_ACTIVE";
    default:
      return nullptr;
  }
}

// A control whose failure the refresh after it shows.
void SendControl(DWORD access, DWORD control) {
  const win::UniqueServiceHandle service = win::TryOpenFileService(access);
  SERVICE_STATUS status{};
  if (service) ::ControlService(service.Get(), control, &status);
}

}  // namespace

void TfrmMainDnSetup::DisableServiceButtons() {
  for (const ControlId button : {kSbStop, kSbRun, kSbPause, kBtnInstall, kBtnUninstall}) {
    ::EnableWindow(Control(button), FALSE);
  }
}

void TfrmMainDnSetup::RefreshServiceStatus() {
  // A window closed during an earlier wait has nothing left to show.
  while (window_ != nullptr) {
    DisableServiceButtons();
    DWORD state = 0;
    {
      const ServiceForStatus service = OpenServiceForStatus(kFileServiceName);
      if (!service) {
        ::EnableWindow(Control(kBtnInstall), FileExists(Text(kEdService)) ? TRUE : FALSE);
        SetText(kStStatus, kNotInstalled);
        return;
      }
      state = GetServiceState(service);
    }
    if (!win::IsPending(state)) {
      for (const SettledState& settled : kSettledStates) {
        if (settled.state != state) continue;
        SetText(kStStatus, settled.status);
        for (const ControlId button : settled.enabled) ::EnableWindow(Control(button), TRUE);
      }
      WriteLastAlertCheckTime(MinutesBeforeNow(20));
      return;
    }
    SetText(kStStatus, kPending);
    // Asked again in a second; the window answers meanwhile.
    if (!WaitAnswering(window_, 1000)) return;
  }
}

void TfrmMainDnSetup::btnInstallClick() {
  // No second action while the program runs; the window may still close.
  DisableServiceButtons();
  try {
    if (!RunServiceProgram(window_, Text(kEdService), "/install /silent")) return;
    SetRestartOnFailure();
    if (Checked(kChkUserPswd)) {
      std::string password = Text(kEdPswd);
      const WipeAtExit wipePassword(password);
      SetServiceAccount(Text(kEdUser), password);
    }
  } catch (const std::exception& error) {
    ShowErrorMessage(error.what());
  }
  RefreshServiceStatus();
}

void TfrmMainDnSetup::btnUninstallClick() {
  DisableServiceButtons();
  try {
    if (!RunServiceProgram(window_, Text(kEdService), "/uninstall /silent")) return;
  } catch (const std::exception& error) {
    ShowErrorMessage(error.what());
  }
  RefreshServiceStatus();
  // The text as the program has always shown it.
  ShowInfoMessage("Aplikace bude nyní ukončena.");
  ::SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TfrmMainDnSetup::sbRunClick() {
  DWORD state = 0;
  {
    const ServiceForStatus service = OpenServiceForStatus(kFileServiceName);
    state = GetServiceState(service);
  }
  if (state == SERVICE_STOPPED) {
    const win::UniqueServiceHandle service = win::TryOpenFileService(GENERIC_EXECUTE);
    if (!service || !::StartServiceW(service.Get(), 0, nullptr)) {
      if (const char* name = StartErrorName(::GetLastError())) ShowInfoMessage(name);
    }
  } else if (state == SERVICE_PAUSED) {
    SendControl(SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE);
  }
  RefreshServiceStatus();
}

void TfrmMainDnSetup::sbStopClick() {
  SendControl(SERVICE_STOP, SERVICE_CONTROL_STOP);
  RefreshServiceStatus();
}

void TfrmMainDnSetup::sbPauseClick() {
  SendControl(SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE);
  RefreshServiceStatus();
}

}  // namespace varto::setup
