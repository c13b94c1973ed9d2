#pragma once
// Installing the service as the setup program does it: the service program
// run with its switches, then the recovery action and the account set
// through the service control manager (no password on a command line).
#include <windows.h>

#include <string>

namespace varto::setup {

// Runs `program` with `switches` and waits for it to end (it registers or
// removes the service), keeping `dialog` answering. False when the program
// is to end before it: nothing is left to do after the wait. Throws
// runtime_error when it cannot be started or does not end within a minute.
bool RunServiceProgram(HWND dialog, const std::string& program, const std::string& switches);

// After a failure the system restarts the service after ten minutes; the
// failure count is reset at once. Throws runtime_error.
void SetRestartOnFailure();

// The service runs in its own process under the account, name and password
// as typed; the account is granted the right to log on as a service, as the
// system's services console does. Throws runtime_error with the system's
// text.
void SetServiceAccount(const std::string& user, const std::string& password);

}  // namespace varto::setup
