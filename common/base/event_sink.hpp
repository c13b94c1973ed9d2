#pragma once
// Where the service reports what cannot wait for a log file: the Windows
// event log, or syslog and stderr on Linux.
#include <string>

namespace varto {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void ReportError(const std::string& message) = 0;
  // Something the service goes on with but an administrator should mend.
  virtual void ReportWarning(const std::string& message) = 0;
};

}  // namespace varto
