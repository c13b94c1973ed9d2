#pragma once
#include "common/base/event_sink.hpp"

namespace varto {

// Reports to syslog (facility daemon) and to stderr.
class SyslogEventSink final : public EventSink {
 public:
  void ReportError(const std::string& message) override;
  void ReportWarning(const std::string& message) override;
};

}  // namespace varto
