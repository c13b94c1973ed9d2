/*
 * Registers and removes an event source under the application log's registry key. Both functions
 * get the key from EventSourceKeyPath, so they agree on its place.
 */
#include "platform/win/event_source.hpp"

#include "platform/win/unique_handle.hpp"

namespace varto::win {

std::wstring EventSourceKeyPath(const wchar_t* source) {
  return std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + source;
}

LSTATUS AddEventSource(const wchar_t* source, const std::wstring& messageFile) {
  UniqueRegistryKey key;
  // Opens the key when it already exists, so adding a source again just rewrites its values.
  LSTATUS status =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKeyPath(source).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.Put(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The size is in bytes and includes the terminating null: an 8-character path takes (8 + 1) * 2
  // = 18.
  status = ::RegSetValueExW(key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(messageFile.c_str()),
                            static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t)));
  // Stopping here leaves the key in place without TypesSupported; RemoveEventSource can still
  // delete it.
  if (status != ERROR_SUCCESS) return status;
  // The types EventLogSink reports.
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE;
  return ::RegSetValueExW(key.Get(), L"TypesSupported", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&types), sizeof types);
}

LSTATUS RemoveEventSource(const wchar_t* source) {
  const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKeyPath(source).c_str());
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace varto::win
