// What the Event Viewer shows for an entry of ours:
// ftpvarto_event_message SOURCE error|warning TEXT
// reads the message file registered for the event source, loads it as data
// and formats the message our event log sink reports for the type, with TEXT
// as its insertion string. Prints the result without its line end; exit 1
// with the reason when a step fails.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win/event_log_sink.hpp"
#include "platform/win/event_source.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace {

int Failed(const char* step, DWORD error) {
  std::printf("%s: %s\n", step, varto::win::SystemErrorText(error).c_str());
  return 1;
}

void ReleaseModule(HMODULE module) { ::FreeLibrary(module); }
using UniqueModule = varto::win::UniqueHandle<HMODULE, ReleaseModule>;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: ftpvarto_event_message SOURCE error|warning TEXT\n", stderr);
    return 2;
  }
  const std::wstring type = argv[2];
  const auto eventType =
      static_cast<unsigned short>(type == L"warning" ? EVENTLOG_WARNING_TYPE : EVENTLOG_ERROR_TYPE);
  // A REG_EXPAND_SZ value comes expanded, as the Event Viewer reads it.
  wchar_t file[MAX_PATH] = {};
  DWORD size = sizeof file - sizeof(wchar_t);
  const LSTATUS read =
      ::RegGetValueW(HKEY_LOCAL_MACHINE, varto::win::EventSourceKeyPath(argv[1]).c_str(),
                     L"EventMessageFile", RRF_RT_REG_SZ, nullptr, file, &size);
  if (read != ERROR_SUCCESS) return Failed("EventMessageFile", static_cast<DWORD>(read));
  const UniqueModule module(
      ::LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return Failed("LoadLibraryEx", ::GetLastError());
  const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(argv[3])};
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      module.Get(), varto::win::EventMessageId(eventType), 0, reinterpret_cast<wchar_t*>(&text), 0,
      reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  if (length == 0) return Failed("FormatMessage", ::GetLastError());
  const varto::win::UniqueLocalMemory owner(static_cast<void*>(text));
  std::wstring message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  std::printf("%s\n", varto::win::ToUtf8(message).c_str());
  return 0;
}
