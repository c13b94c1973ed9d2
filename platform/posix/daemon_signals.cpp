#include "daemon_signals.hpp"

#include <pthread.h>

#include <csignal>
#include <ctime>
#include <utility>

namespace varto {
namespace {

sigset_t ControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&signals, signal);
  return signals;
}

}  // namespace

void BlockDaemonSignals() {
  const sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

DaemonSignals::~DaemonSignals() {
  ending_ = true;
  if (thread_.joinable()) thread_.join();
}

DaemonSignals::DaemonSignals(DaemonControl control) {
  thread_ = std::thread([this, control = std::move(control)] {
    const sigset_t signals = ControlSignals();
    // A short wait, so that the thread notices the daemon's end.
    const timespec wait{0, 200'000'000};
    while (!ending_) {
      switch (sigtimedwait(&signals, nullptr, &wait)) {
        case SIGTERM:
        case SIGINT:
          control.stop();
          break;
        case SIGUSR1:
          control.pause();
          break;
        case SIGUSR2:
          control.resume();
          break;
        default:
          break;
      }
    }
  });
}

}  // namespace varto
