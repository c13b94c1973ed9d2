#pragma once
// An event sink that keeps what it is told, for the test to read; the worker
// may report from its own thread.
#include <mutex>
#include <string>
#include <vector>

#include "common/base/event_sink.hpp"

namespace varto::test {

class RecordingSink final : public EventSink {
 public:
  void ReportError(const std::string& message) override {
    const std::lock_guard lock(mutex_);
    reports_.push_back(message);
  }
  void ReportWarning(const std::string& message) override {
    const std::lock_guard lock(mutex_);
    warnings_.push_back(message);
  }
  std::vector<std::string> Reports() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<std::string> Warnings() {
    const std::lock_guard lock(mutex_);
    return warnings_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reports_;
  std::vector<std::string> warnings_;
};

}  // namespace varto::test
