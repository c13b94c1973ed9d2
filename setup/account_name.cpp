/*
 * Rewrites a local account typed with a leading dot so that it carries the computer's name, and
 * asks Windows for that name.
 */
#include "setup/account_name.hpp"

#include <windows.h>

#include <stdexcept>

#include "platform/win/system_message.hpp"

namespace varto::setup {

std::wstring AccountNameForLookup(const std::wstring& account, const std::wstring& computer) {
  if (account.rfind(L".\\", 0) != 0) return account;
  // Only the dot goes, its backslash stays: ".\svc" on PC7 gives "PC7\svc".
  return computer + account.substr(1);
}

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) {
    throw std::runtime_error("Cannot read the computer's name: " +
                             win::SystemErrorText(::GetLastError()));
  }
  // On success size holds the length without the null.
  return std::wstring(name, size);
}

}  // namespace varto::setup
