/*
 * Sends each message to both syslog and stderr, with errors and warnings differing in priority and
 * prefix.
 */
#include "platform/posix/syslog_event_sink.hpp"

#include <syslog.h>

#include <iostream>

namespace varto {

void SyslogEventSink::ReportError(const std::string& message) {
  // The fixed "%s" keeps percent signs in a message from being read as formatting.
  syslog(LOG_DAEMON | LOG_ERR, "%s", message.c_str());
  std::cerr << "ftpvarto: " << message << '\n';
}

void SyslogEventSink::ReportWarning(const std::string& message) {
  syslog(LOG_DAEMON | LOG_WARNING, "%s", message.c_str());
  std::cerr << "ftpvarto: warning: " << message << '\n';
}

}  // namespace varto
