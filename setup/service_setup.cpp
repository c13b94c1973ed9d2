/*
 * Carries out the steps of an installation: runs the service program hidden and waits for it, sets
 * the service's restart after a failure, and gives the service an account together with the right
 * to log on as a service. The last two change an existing service, so the program has to install
 * it first. A failed step throws with the system's text; a program that is to end during the wait
 * comes back as false instead.
 */
#include "setup/service_setup.hpp"

#include <ntsecapi.h>

#include <stdexcept>
#include <vector>

#include "platform/win/service_manager.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/account_name.hpp"
#include "setup/message_wait.hpp"

namespace varto::setup {
namespace {

constexpr DWORD kProgramTimeLimit = 60000;
// In milliseconds, as SC_ACTION takes it: ten minutes.
constexpr DWORD kRestartDelay = 600000;

[[noreturn]] void Fail(const std::string& what, DWORD code) {
  throw std::runtime_error(what + ": " + win::SystemErrorText(code));
}

void CloseLsaPolicy(LSA_HANDLE policy) { ::LsaClose(policy); }
using UniqueLsaPolicy = win::UniqueHandle<LSA_HANDLE, CloseLsaPolicy>;

void GrantLogonAsService(const std::wstring& typed) {
  const std::wstring account = AccountNameForLookup(typed, ComputerName());
  // The first lookup only asks for the sizes and is expected to fail; an account not found leaves
  // sidSize at 0, which skips the second lookup.
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use{};
  ::LookupAccountNameW(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  std::vector<BYTE> sid(sidSize);
  std::vector<wchar_t> domain(domainSize + 1);
  if (sidSize == 0 || !::LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sidSize,
                                            domain.data(), &domainSize, &use)) {
    Fail("Cannot find the account " + win::ToUtf8(account), ::GetLastError());
  }
  LSA_OBJECT_ATTRIBUTES attributes{};
  UniqueLsaPolicy policy;
  // POLICY_CREATE_ACCOUNT is needed because LsaAddAccountRights creates the account's entry in the
  // policy when there is none.
  NTSTATUS status = ::LsaOpenPolicy(nullptr, &attributes,
                                    POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, policy.Put());
  if (status != 0) Fail("Cannot open the security policy", ::LsaNtStatusToWinError(status));
  wchar_t right[] = L"SeServiceLogonRight";
  // Both lengths are in bytes, the first without the terminator: 19 characters give 38 and 40.
  LSA_UNICODE_STRING rights{static_cast<USHORT>(sizeof right - sizeof(wchar_t)),
                            static_cast<USHORT>(sizeof right), right};
  status = ::LsaAddAccountRights(policy.Get(), sid.data(), &rights, 1);
  if (status != 0) {
    Fail("Cannot grant " + win::ToUtf8(account) + " the right to log on as a service",
         ::LsaNtStatusToWinError(status));
  }
}

}  // namespace

bool RunServiceProgram(HWND dialog, const std::string& program, const std::string& switches) {
  // Quoted: the program's folder may have blanks.
  std::wstring command = L"\"" + win::ToWide(program) + L"\" " + win::ToWide(switches);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets a buffer that can be changed.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    Fail("Cannot run " + program, ::GetLastError());
  }
  // The handles are closed on each way out; the program itself is not ended when its time runs
  // out.
  const win::UniqueKernelObject thread(process.hThread);
  const win::UniqueKernelObject running(process.hProcess);
  const ULONGLONG end = ::GetTickCount64() + kProgramTimeLimit;
  while (::WaitForSingleObject(running.Get(), 0) == WAIT_TIMEOUT) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) {
      std::string text = program;
      text += " " + switches;
      text += " did not end within " + std::to_string(kProgramTimeLimit / 1000) + " s";
      throw std::runtime_error(text);
    }
    // True comes back for an ended process and for spent time alike; the loop's own tests tell
    // them apart.
    if (!WaitAnswering(dialog, static_cast<DWORD>(end - now), running.Get())) return false;
  }
  return true;
}

void SetRestartOnFailure() {
  // SERVICE_START is asked for too, because Windows demands it of a handle that sets a restart
  // action.
  const win::UniqueServiceHandle service =
      win::OpenFileService(SERVICE_CHANGE_CONFIG | SERVICE_START);
  SC_ACTION restart{SC_ACTION_RESTART, kRestartDelay};
  SERVICE_FAILURE_ACTIONSW actions{};
  actions.dwResetPeriod = 0;
  // One entry covers later failures as well, since Windows repeats the last action of the list.
  actions.cActions = 1;
  actions.lpsaActions = &restart;
  if (!::ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, &actions)) {
    Fail("Cannot set the service's recovery", ::GetLastError());
  }
}

void SetServiceAccount(const std::string& user, const std::string& password) {
  const win::UniqueServiceHandle service = win::OpenFileService(SERVICE_CHANGE_CONFIG);
  const std::wstring account = win::ToWide(user);
  std::wstring secret = win::ToWide(password);
  const BOOL changed = ::ChangeServiceConfigW(
      service.Get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
      nullptr, nullptr, nullptr, account.c_str(), secret.c_str(), nullptr);
  // Taken before the wipe or another call can change it; the wipe in turn comes before the throw,
  // so this copy is cleared on failure too.
  const DWORD error = ::GetLastError();
  ::SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
  if (!changed) Fail("Cannot set the service's account " + user, error);
  // Comes after the change: when the right cannot be granted, the throw leaves the new account
  // already set.
  GrantLogonAsService(account);
}

}  // namespace varto::setup
