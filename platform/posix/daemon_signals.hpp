#pragma once
// The daemon's control requests arrive as signals: SIGTERM and SIGINT stop,
// SIGUSR1 pauses, SIGUSR2 continues. They are taken on a thread of their own,
// so the handlers may lock and notify like any other code.
#include <atomic>
#include <functional>
#include <thread>

namespace varto {

// Blocks the signals in the calling thread and in every thread it starts
// from now on: call it before any other thread starts.
void BlockDaemonSignals();

struct DaemonControl {
  std::function<void()> stop;
  std::function<void()> pause;
  std::function<void()> resume;
};

// Takes the signals while it lives.
class DaemonSignals {
 public:
  explicit DaemonSignals(DaemonControl control);
  ~DaemonSignals();
  DaemonSignals(const DaemonSignals&) = delete;
  DaemonSignals& operator=(const DaemonSignals&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace varto
