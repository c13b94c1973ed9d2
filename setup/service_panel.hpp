#pragma once
// The panel " Služba ": the state of the service "FTPVartoFileService" as
// the control manager reports it, and its install, run, pause, stop and
// uninstall buttons. Only the panel enables its buttons and sets its status
// text; it reads the service program's path from the window's edit.
#include <windows.h>

#include <array>
#include <functional>

#include "setup/control_ids.hpp"

namespace varto::setup {

// What the panel found at the end of an action.
enum class ServiceShown {
  kNotInstalled,  // no service, or the manager cannot be asked
  kSettled,       // installed and stopped, running or paused
  kProgramEnds,   // the window closed during a wait: nothing more to do
};

class ServicePanel {
 public:
  // `window` keeps answering during the waits; `control` gives the window's
  // controls by number.
  ServicePanel(HWND window, const std::function<HWND(ControlId)>& control);

  // Shows the service's state and offers the buttons that state allows;
  // installing is offered when the service program exists. While the
  // service starts, stops, pauses or continues it asks again each second,
  // the window answering meanwhile.
  ServiceShown Refresh();

  // Runs the service program with "/install /silent" and waits for it (no
  // button offered meanwhile), sets the restart after a failure, then runs
  // `configure` (what the window adds, the account). An error is shown in an
  // error box and ends the steps; the panel is refreshed after.
  ServiceShown Install(const std::function<void()>& configure);
  // Runs the service program with "/uninstall /silent", then refreshes.
  ServiceShown Uninstall();
  // Starts a stopped service, continues a paused one; refreshes.
  ServiceShown Run();
  ServiceShown Pause();
  ServiceShown Stop();
  // Stops the service, waits for it to stop, starts it again.
  ServiceShown Restart();

  bool IsRunning() const;

 private:
  void DisableButtons();
  void Enable(ControlId button, bool enabled);
  void ShowStatus(const char* text);
  ServiceShown RunServiceProgramFor(const char* switches, const std::function<void()>& after);

  HWND window_;
  HWND program_;
  HWND status_;
  std::array<HWND, 5> buttons_;  // by kButtons' order
  // Set once a wait saw the program end: no action goes on after it.
  bool ending_ = false;
};

}  // namespace varto::setup
