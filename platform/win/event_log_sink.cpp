/*
 * Writes errors and warnings to the Windows application log. Both public methods pass their event
 * type to Report, which opens the source anew for each message and lets EventMessageId choose the
 * matching message. A source that cannot be opened drops the message without an error to the
 * caller.
 */
#include "platform/win/event_log_sink.hpp"

#include <windows.h>

#include "platform/win/event_messages.h"
#include "platform/win/file_service_name.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

unsigned long win::EventMessageId(unsigned short type) {
  // Any type other than a warning gets the error message.
  return type == EVENTLOG_WARNING_TYPE ? MSG_FTPVARTO_WARNING : MSG_FTPVARTO_ERROR;
}

EventLogSink::EventLogSink() : source_(win::ToUtf8(win::kFileServiceName)) {}

void EventLogSink::ReportError(const std::string& message) { Report(EVENTLOG_ERROR_TYPE, message); }

void EventLogSink::ReportWarning(const std::string& message) {
  Report(EVENTLOG_WARNING_TYPE, message);
}

void EventLogSink::Report(unsigned short type, const std::string& message) const {
  const win::UniqueEventSource source(
      ::RegisterEventSourceW(nullptr, win::ToWide(source_).c_str()));
  if (!source) return;  // nowhere left to report to
  const std::wstring text = win::ToWide(message);
  // The single insertion string, which fills "%1"; `text` must live until ReportEventW returns.
  const wchar_t* strings[] = {text.c_str()};
  ::ReportEventW(source.Get(), type, 0, win::EventMessageId(type), nullptr, 1, 0, strings, nullptr);
}

}  // namespace varto
