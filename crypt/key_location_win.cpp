/*
 * Reads the key path and the module's directory through the wide Windows calls and returns both as
 * UTF-8.
 */
#include <windows.h>

#include <string>

#include "crypt/key_location.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::crypt {

std::string KeyPathFromEnvironment() {
  // This size counts the closing NUL, the later length does not: "abc" gives 4, then 3.
  const DWORD size = ::GetEnvironmentVariableW(L"VARTOCRPT_KEY", nullptr, 0);
  if (size == 0) return "";
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"VARTOCRPT_KEY", value.data(), size);
  value.resize(length);
  return win::ToUtf8(value);
}

std::string LibraryDirectory() {
  HMODULE module = nullptr;
  // The reference count stays unchanged, so no FreeLibrary is owed.
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&LibraryDirectory), &module)) {
    return ".\\";
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".\\";
    // A truncated path returns the full buffer size, so only a smaller length proves it complete.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return win::ToUtf8(path.substr(0, path.find_last_of(L"\\/") + 1));
}

}  // namespace varto::crypt
