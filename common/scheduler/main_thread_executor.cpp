/*
 * Passes one task at a time from a calling thread to the thread that runs Serve or RunPending, and
 * keeps the caller blocked until it has run. The mutex guards the single task slot, the done flag
 * and the task's exception, which is rethrown in the caller.
 */
#include "common/scheduler/main_thread_executor.hpp"

#include <stdexcept>
#include <utility>

namespace varto {

MainThreadQueue::MainThreadQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void MainThreadQueue::Execute(const std::function<void()>& task) {
  std::unique_lock lock(mutex_);
  if (closed_) throw std::logic_error("The main thread takes no more work");
  // A pointer suffices because the caller's task outlives this blocking call. There is one slot,
  // so calls must not overlap.
  pending_ = &task;
  done_ = false;
  error_ = nullptr;
  changed_.notify_all();
  // Unlocked first, so a wake function may itself take the mutex, for instance through RunPending.
  lock.unlock();
  if (wake_) wake_();
  lock.lock();
  changed_.wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void MainThreadQueue::RunPending() {
  std::unique_lock lock(mutex_);
  const std::function<void()>* task = std::exchange(pending_, nullptr);
  if (task == nullptr) return;
  lock.unlock();
  std::exception_ptr error;
  try {
    (*task)();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  error_ = error;
  done_ = true;
  changed_.notify_all();
}

void MainThreadQueue::Serve() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return pending_ != nullptr || closed_; });
      // Closed with nothing pending; a task accepted before Close still runs first.
      if (pending_ == nullptr) return;
    }
    RunPending();
  }
}

void MainThreadQueue::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  if (wake_) wake_();
}

bool MainThreadQueue::Closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace varto
