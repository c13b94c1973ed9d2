// ftpvarto-service: the transfer service as a Linux daemon. The config file
// stands in for the Windows registry key.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "common/scheduler/production_service.hpp"
#include "platform/posix/config_file_key.hpp"
#include "platform/posix/config_file_lock.hpp"
#include "platform/posix/daemon_signals.hpp"
#include "platform/posix/syslog_event_sink.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ftpvarto-service --config FILE [--once]\n"
    "       ftpvarto-service --version\n"
    "Runs the UP and DOWN transfer cycles on their schedule until SIGTERM or SIGINT;\n"
    "SIGUSR1 pauses, SIGUSR2 continues. With --once: the start lines and one pass,\n"
    "then exit status 0, or 1 when an error reached the scheduler.\n"
    "Exit status 1 also when the start fails (the config file cannot be read);\n"
    "75 when another ftpvarto-service holds the config file: try again later.\n";

}  // namespace

// Exit status 2 is for wrong arguments, 75 for a config file in use, and 1 for a failed start, an
// escaped exception or a single pass that did not end well.
int main(int argc, char** argv) {
  std::string configPath;
  bool once = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    // A --config with no value after it falls through to the usage text; when given twice, the
    // last one counts.
    if (argument == "--config" && index + 1 < argc) {
      configPath = argv[++index];
    } else if (argument == "--once") {
      once = true;
    } else if (argument == "--version") {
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

  varto::SyslogEventSink events;
  // Comes before the service is built and started, because a new thread inherits the signal mask
  // of the one that creates it.
  varto::BlockDaemonSignals();
  try {
    // Held to the end: before any log line is written or any folder
    // touched, so that two runs never work on the same settings at once.
    varto::UniqueDescriptor configLock;
    try {
      configLock = varto::LockConfigFile(configPath);
    } catch (const varto::ConfigFileInUse& error) {
      events.ReportError(error.what());
      // Caught ahead of the general handler, so that a held file ends with its own status and not
      // with 1.
      return varto::kConfigFileInUseStatus;
    } catch (const std::exception& error) {
      events.ReportError(std::string("Service failed on start: ") + error.what());
      return 1;
    }
    // A config file that went after it was locked is named as well.
    const auto openConfig = [&] {
      auto key = varto::OpenConfigFileKey(configPath);
      if (!key) throw varto::SettingsError(varto::CannotOpenConfigFile(configPath, ENOENT));
      return key;
    };
    // Destruction runs backwards: the signal callbacks go before the service they refer to, the
    // service before this queue, and the lock last.
    varto::MainThreadQueue mainThread;
    varto::ProductionFileService production(events, mainThread);
    varto::TFTPVartoFileService& service = production.Service();
    try {
      service.ServiceStart(openConfig,
                           once ? varto::WorkerRun::OnePass : varto::WorkerRun::Continuous);
    } catch (const std::exception& error) {
      events.ReportError(std::string("Service failed on start: ") + error.what());
      return 1;
    }
    // Set up only after a successful start, so no callback reaches a service that has not started.
    const varto::DaemonSignals signals({[&] { service.ServiceStop(); },
                                        [&] { service.ServicePause(); },
                                        [&] { service.ServiceContinue(); }});
    // The queue is served on this thread first; the wait for the worker follows once serving ends.
    mainThread.Serve();
    const bool clean = service.WaitForWorker();
    // An unclean end counts only with --once: there it gives 1, while a continuous run returns 0
    // either way.
    return once && !clean ? 1 : 0;
  } catch (const std::exception& error) {
    events.ReportError(std::string("FTPVarto service: ") + error.what());
    return 1;
  }
}
