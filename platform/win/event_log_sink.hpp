#pragma once
#include "../../common/event_sink.hpp"

namespace varto {

// Reports to the application event log under the service's name.
class EventLogSink final : public EventSink {
 public:
  void ReportError(const std::string& message) override;
};

}  // namespace varto
