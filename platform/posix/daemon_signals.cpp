/*
 * Turns blocked signals into plain function calls: one thread waits for them with sigwaitinfo and
 * calls the matching function of its DaemonControl. BlockDaemonSignals has to run first, because
 * the thread inherits its signal mask.
 */
#include "platform/posix/daemon_signals.hpp"

#include <pthread.h>

#include <csignal>
#include <utility>

namespace varto {
namespace {

// Sent to the thread alone when the daemon ends, so that it need not poll.
int WakeSignal() { return SIGRTMIN; }

sigset_t ControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, WakeSignal()}) {
    sigaddset(&signals, signal);
  }
  return signals;
}

}  // namespace

void BlockDaemonSignals() {
  const sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

DaemonSignals::~DaemonSignals() {
  // Set before the wake signal goes out, so the loop finds it true once sigwaitinfo returns.
  ending_ = true;
  if (!thread_.joinable()) return;
  // Blocked in the thread, the signal stays pending if it arrives between the loop's test and the
  // wait.
  pthread_kill(thread_.native_handle(), WakeSignal());
  thread_.join();
}

DaemonSignals::DaemonSignals(DaemonControl control) {
  thread_ = std::thread([this, control = std::move(control)] {
    const sigset_t signals = ControlSignals();
    while (!ending_) {
      switch (sigwaitinfo(&signals, nullptr)) {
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
        // The wake signal and a failed wait (-1) both end here, and the loop tests ending_ again.
        default:
          break;
      }
    }
  });
}

}  // namespace varto
