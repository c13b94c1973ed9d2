#include "setup/service_panel.hpp"

#include <exception>
#include <initializer_list>
#include <string>

#include "common/files/file_steps.hpp"
#include "platform/win/message_dialogs.hpp"
#include "platform/win/service_manager.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/message_wait.hpp"
#include "setup/service_setup.hpp"
#include "setup/service_state.hpp"

namespace varto::setup {
namespace {

// Shares its index with buttons_: the constructor fills buttons_ in this order and Enable looks
// the handle up by it, so a new button needs both arrays longer.
constexpr std::array<ControlId, 5> kButtons = {kBtnInstall, kSbRun, kSbPause, kSbStop,
                                               kBtnUninstall};

// A row applies after DisableButtons, so `enabled` lists what to turn on and whatever it leaves
// out stays off.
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

std::string TextOf(HWND control) {
  // One more than the length, for the terminator GetWindowTextW writes; the resize then cuts to
  // the characters copied. A text of 12 gets a buffer of 13, an empty one a buffer of 1 and ends
  // empty.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return win::ToUtf8(text);
}

}  // namespace

// `control` is called here only and not kept: the window's controls must exist by now and keep
// their handles while the panel is in use.
ServicePanel::ServicePanel(HWND window, const std::function<HWND(ControlId)>& control)
    : window_(window), program_(control(kEdService)), status_(control(kStStatus)) {
  for (std::size_t at = 0; at < kButtons.size(); ++at) buttons_[at] = control(kButtons[at]);
}

void ServicePanel::DisableButtons() {
  for (const HWND button : buttons_) ::EnableWindow(button, FALSE);
}

void ServicePanel::Enable(ControlId button, bool enabled) {
  for (std::size_t at = 0; at < kButtons.size(); ++at) {
    if (kButtons[at] == button) ::EnableWindow(buttons_[at], enabled ? TRUE : FALSE);
  }
}

void ServicePanel::ShowStatus(const char* text) {
  ::SetWindowTextW(status_, win::ToWide(text).c_str());
}

ServiceShown ServicePanel::Refresh() {
  // A window closed during an earlier wait has nothing left to show.
  while (!ending_ && ::IsWindow(window_)) {
    // Repeated on each round, so that the buttons stay off while the state is pending and the wait
    // dispatches messages.
    DisableButtons();
    const DWORD state = QueryServiceState();
    if (state == 0) {
      Enable(kBtnInstall, FileExists(TextOf(program_)));
      ShowStatus(kNotInstalled);
      return ServiceShown::kNotInstalled;
    }
    if (!win::IsPending(state)) {
      for (const SettledState& settled : kSettledStates) {
        if (settled.state != state) continue;
        ShowStatus(settled.status);
        for (const ControlId button : settled.enabled) Enable(button, true);
      }
      return ServiceShown::kSettled;
    }
    ShowStatus(kPending);
    // Asked again in a second; the window answers meanwhile.
    if (!WaitAnswering(window_, 1000)) ending_ = true;
  }
  return ServiceShown::kProgramEnds;
}

ServiceShown ServicePanel::RunServiceProgramFor(const char* switches,
                                                const std::function<void()>& after) {
  // No second action while the program runs; the window may still close.
  DisableButtons();
  try {
    if (!RunServiceProgram(window_, TextOf(program_), switches)) {
      // Not reset afterwards, so a later Refresh shows nothing and returns at once.
      ending_ = true;
      return ServiceShown::kProgramEnds;
    }
    // Reached only once the program has ended; an exception from it goes to the same error box as
    // a failure to run the program.
    after();
  } catch (const std::exception& error) {
    ShowErrorMessage(error.what());
  }
  return Refresh();
}

ServiceShown ServicePanel::Install(const std::function<void()>& configure) {
  return RunServiceProgramFor("/install /silent", [&] {
    SetRestartOnFailure();
    configure();
  });
}

ServiceShown ServicePanel::Uninstall() {
  return RunServiceProgramFor("/uninstall /silent", [] {});
}

ServiceShown ServicePanel::Run() {
  // Asked anew, since the service may have changed after the last refresh. A state other than
  // stopped or paused, such as 0 for not installed, leads only to the refresh.
  const DWORD state = QueryServiceState();
  if (state == SERVICE_STOPPED) {
    const win::UniqueServiceHandle service = win::TryOpenFileService(GENERIC_EXECUTE);
    if (!service || !::StartServiceW(service.Get(), 0, nullptr)) {
      if (const char* name = StartErrorName(::GetLastError())) ShowInfoMessage(name);
    }
  } else if (state == SERVICE_PAUSED) {
    SendControl(SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE);
  }
  return Refresh();
}

ServiceShown ServicePanel::Pause() {
  SendControl(SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE);
  return Refresh();
}

ServiceShown ServicePanel::Stop() {
  SendControl(SERVICE_STOP, SERVICE_CONTROL_STOP);
  return Refresh();
}

ServiceShown ServicePanel::Restart() {
  // Stop's refresh waits out the pending state, so Run then finds the service stopped and starts
  // it. If the service is still running after that, Run only refreshes; if the window closed
  // meanwhile, Run is not reached.
  const ServiceShown stopped = Stop();
  if (stopped == ServiceShown::kProgramEnds) return stopped;
  return Run();
}

bool ServicePanel::IsRunning() const { return QueryServiceState() == SERVICE_RUNNING; }

}  // namespace varto::setup
