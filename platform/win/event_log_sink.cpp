#include "event_log_sink.hpp"

#include <windows.h>

#include "unique_handle.hpp"
#include "wide_text.hpp"

namespace varto {

void EventLogSink::ReportError(const std::string& message) {
  const win::UniqueEventSource source(::RegisterEventSourceW(nullptr, L"FTPVartoFileService"));
  if (!source) return;  // nowhere left to report to
  const std::wstring text = win::ToWide(message);
  const wchar_t* strings[] = {text.c_str()};
  ::ReportEventW(source.Get(), EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
}

}  // namespace varto
