// The hand-over of work from the worker to the main thread.
#include "common/scheduler/main_thread_executor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace varto {
namespace {

TEST(MainThreadQueueTest, TasksRunOnTheServingThreadAndErrorsComeBack) {
  MainThreadQueue queue;
  std::thread::id ranOn;
  std::string error;
  std::thread worker([&] {
    queue.Execute([&] { ranOn = std::this_thread::get_id(); });
    try {
      queue.Execute([] { throw std::runtime_error("cycle failed"); });
    } catch (const std::runtime_error& thrown) {
      error = thrown.what();
    }
    queue.Close();
  });
  queue.Serve();
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(error, "cycle failed");
  EXPECT_THROW(queue.Execute([] {}), std::logic_error);
}

TEST(MainThreadQueueTest, WakeTellsTheLoopAndRunPendingRunsTheTask) {
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  MainThreadQueue queue([&] {
    const std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  int runs = 0;
  std::thread worker([&] { queue.Execute([&] { ++runs; }); });
  {
    std::unique_lock lock(mutex);
    woken.wait(lock, [&] { return wakes == 1; });
  }
  queue.RunPending();
  worker.join();
  EXPECT_EQ(runs, 1);
  // Nothing waits: returns at once, and the task done is not run again.
  queue.RunPending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace varto
