// ftpvarto-service: the transfer service as a Linux daemon. The config file
// stands in for the Windows registry key.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "common/production_service.hpp"
#include "platform/posix/config_file_key.hpp"
#include "platform/posix/daemon_signals.hpp"
#include "platform/posix/syslog_event_sink.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ftpvarto-service --config FILE [--once]\n"
    "       ftpvarto-service --version\n"
    "Runs the UP and DOWN transfer cycles on their schedule until SIGTERM or SIGINT;\n"
    "SIGUSR1 pauses, SIGUSR2 continues. With --once: the start lines and one pass,\n"
    "then exit status 0, or 1 when an error reached the scheduler.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string configPath;
  bool once = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    // As the last argument, --config has no value and ends in the usage text; given twice, the
    // later file counts.
    if (argument == "--config" && index + 1 < argc) {
      configPath = argv[++index];
    } else if (argument == "--once") {
      once = true;
    } else if (argument == "--version") {
      // Answers at once, so arguments after it are not looked at.
      std::printf("ftpvarto-service %s\n", FTPVARTO_VERSION);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (configPath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Declared outside the try block, so that the outer handler can still report through it.
  varto::SyslogEventSink events;
  // Comes before the service is built and started: a POSIX thread inherits the signal mask of the
  // thread that creates it.
  varto::BlockDaemonSignals();
  try {
    // Built before production, which receives it, and so destroyed after it.
    varto::MainThreadQueue mainThread;
    varto::ProductionFileService production(events, mainThread);
    varto::TFTPVartoFileService& service = production.Service();
    try {
      service.ServiceStart([&] { return varto::OpenConfigFileKey(configPath); },
                           once ? varto::WorkerRun::OnePass : varto::WorkerRun::Continuous);
    } catch (const std::exception& error) {
      // A failed start has its own message and ends here, before the signal callbacks are set up
      // or the queue is served.
      events.ReportError(std::string("Service failed on start: ") + error.what());
      return 1;
    }
    // Its callbacks refer to service, so it is declared after production and destroyed before it.
    const varto::DaemonSignals signals({[&] { service.ServiceStop(); },
                                        [&] { service.ServicePause(); },
                                        [&] { service.ServiceContinue(); }});
    // Serves on this thread; the worker's result is asked for only once this returns.
    mainThread.Serve();
    const bool clean = service.WaitForWorker();
    // Only a --once run turns an unclean result into status 1; a continuous run that gets here
    // ends with 0 either way.
    return once && !clean ? 1 : 0;
  } catch (const std::exception& error) {
    events.ReportError(std::string("FTPVarto service: ") + error.what());
    return 1;
  }
}
