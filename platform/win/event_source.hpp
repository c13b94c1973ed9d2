#pragma once
// The service's event source in the registry: the Event Viewer reads the text
// of the source's entries from the message file named there.
#include <windows.h>

#include <string>

namespace varto::win {

// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>
std::wstring EventSourceKeyPath(const wchar_t* source);

// Writes the key with EventMessageFile (`messageFile`, REG_EXPAND_SZ) and
// TypesSupported (errors and warnings). Returns the system's error code,
// ERROR_SUCCESS when written.
LSTATUS AddEventSource(const wchar_t* source, const std::wstring& messageFile);

// Deletes the key; a key that is not there is no error.
LSTATUS RemoveEventSource(const wchar_t* source);

}  // namespace varto::win
