#pragma once
// The service program as the service control manager runs it.

namespace varto {

// Connects to the service control manager on a dispatcher thread of its own
// and runs the service "FTPVartoFileService": start (settings from the
// registry key, then the worker), stop, pause, continue, shutdown and
// interrogate. The calling thread is the main thread: it runs the cycles the
// worker hands over until the service has stopped. A stop is reported once
// a running cycle has ended and the worker with it. Returns the exit code:
// 0, or 1 when no service control manager started the program (the system's
// text goes to the event log under the program's file name).
int RunFileService();

}  // namespace varto
