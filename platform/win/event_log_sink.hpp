#pragma once
#include <string>
#include <utility>

#include "common/base/event_sink.hpp"

namespace varto {

// Reports errors and warnings to the application event log under a source name: the
// service's own, or the program's file name where no service runs.
class EventLogSink final : public EventSink {
 public:
  // The service's own source.
  EventLogSink();
  explicit EventLogSink(std::string source) : source_(std::move(source)) {}
  void ReportError(const std::string& message) override;
  void ReportWarning(const std::string& message) override;

 private:
  void Report(unsigned short type, const std::string& message) const;

  std::string source_;
};

namespace win {

// The service's message ("%1", the entry's text) for an entry of the event
// type (EVENTLOG_ERROR_TYPE or EVENTLOG_WARNING_TYPE).
unsigned long EventMessageId(unsigned short type);

}  // namespace win
}  // namespace varto
