/*
 * Runs lanes in parallel and gives each its connection. RunLanes shares a count of running lanes
 * and the first error under one mutex, while LaneConnection hides whether the connection is
 * borrowed or owned.
 */
#include "common/transfer/connection_lanes.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/base/message_pump.hpp"

namespace varto {

void RunLanes(int count, const std::function<void(int lane)>& lane,
              const std::function<void()>& failed) {
  std::mutex mutex;
  std::condition_variable ended;
  int running = count;
  std::exception_ptr first;
  const auto run = [&](int number) {
    std::exception_ptr error;
    try {
      lane(number);
    } catch (...) {
      // Caught here because an exception leaving a thread's function would terminate the process.
      // `failed` runs without the mutex, possibly on several lanes at once, so it must bear
      // concurrent calls.
      error = std::current_exception();
      failed();
    }
    const std::lock_guard lock(mutex);
    if (error && !first) first = error;
    --running;
    ended.notify_all();
  };
  std::vector<std::jthread> others;
  others.reserve(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
  for (int number = 1; number < count; ++number) others.emplace_back(run, number);
  run(0);
  for (;;) {
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
    // Released first, so that lanes can count themselves out while messages are handled.
    lock.unlock();
    ProcessPendingMessages();
  }
  // Joins the threads before the error leaves, as they use this function's locals by reference.
  others.clear();
  if (first) std::rethrow_exception(first);
}

LaneConnection::LaneConnection(const CycleContext& context, int lane, const char* mode)
    : context_(context), mode_(mode), connection_(&context.connection) {
  if (lane == 0) return;
  own_ = context.newConnection();
  own_->UseMode(mode);
  connection_ = own_.get();
}

LaneConnection::Opened LaneConnection::Open(const std::string& directory,
                                            const std::function<void()>& notConfirmed) {
  // Set before the attempt, so Close also disconnects after one that failed or was not confirmed.
  opened_ = true;
  LogBlock block(context_.logs);
  bool confirmed = false;
  try {
    confirmed = connection_->ConnectFTP(mode_, directory);
  } catch (const std::exception&) {
    error_ = std::current_exception();
    block.Write();
    return Opened::Failed;
  }
  if (!confirmed && notConfirmed) notConfirmed();
  block.Write();
  return confirmed ? Opened::Yes : Opened::NotConfirmed;
}

void LaneConnection::Close() {
  if (!opened_) return;
  LogBlock block(context_.logs);
  connection_->DisconnectFTP();
  block.Write();
}

}  // namespace varto
