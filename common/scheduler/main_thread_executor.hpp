#pragma once
// The transfer cycles run on the process's main thread; the worker hands each
// one over and waits for it.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace varto {

class MainThreadExecutor {
 public:
  virtual ~MainThreadExecutor() = default;
  // Runs the task on the main thread and returns once it has run; an
  // exception of the task is thrown again here.
  virtual void Execute(const std::function<void()>& task) = 0;
};

// The hand-over itself. The main thread either serves it until it is closed
// (the Linux daemon) or runs what is pending whenever `wake` has told its
// message loop that something is (the Windows service).
class MainThreadQueue final : public MainThreadExecutor {
 public:
  explicit MainThreadQueue(std::function<void()> wake = {});

  void Execute(const std::function<void()>& task) override;

  // Main thread: runs the task that waits, if one does.
  void RunPending();
  // Main thread: runs the tasks handed over until Close.
  void Serve();
  // No more tasks will come: Serve returns once the running one has ended.
  void Close();
  bool Closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* pending_ = nullptr;
  std::exception_ptr error_;
  bool done_ = false;
  bool closed_ = false;
};

}  // namespace varto
