#include "setup/alert_program.hpp"

#include <windows.h>
// The process snapshot and the shell need windows.h first.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cctype>
#include <memory>

#include "common/base/clock.hpp"
#include "common/base/local_clock.hpp"
#include "common/base/ole_date.hpp"
#include "common/base/path_helpers.hpp"
#include "common/config/config_key.hpp"
#include "common/files/file_steps.hpp"
#include "platform/win/quoted_path.hpp"
#include "platform/win/registry_key.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::setup {
namespace {

// From a drive's root (C:\...) or a share (\\server\...); not C:x, \x or x.
bool IsFullPath(const std::string& path) {
  const auto separator = [&](std::size_t at) {
    return path.size() > at && (path[at] == '\\' || path[at] == '/');
  };
  const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
                     path[1] == ':' && separator(2);
  return drive || (separator(0) && separator(1));
}

}  // namespace

std::string AlertRunValue(const std::string& path) {
  if (!IsFullPath(path)) return {};
  return win::ToUtf8(win::QuotedWhenBlank(win::ToWide(path)));
}

std::string GetAlertProgramPath(const std::string& serviceProgram) {
  return ExtractFilePath(serviceProgram) + kAlertProgramName;
}

bool IsAlertAutostartRegistered() {
  try {
    const std::unique_ptr<RegistryKey> run = RegistryKey::Open(true, kAlertRunKeyPath);
    return run && run->HasValue(kAlertRunValue);
  } catch (const SettingsError&) {
    // Without full access to the Run key the box shows it unregistered.
    return false;
  }
}

void RegisterAlertAutostart(const std::string& path) {
  const std::string value = AlertRunValue(path);
  // Not reported, as a missing program is not: the box shows it unregistered
  // at the next start.
  if (value.empty() || !FileExists(path)) return;
  RegistryKey::Create(kAlertRunKeyPath)->WriteString(kAlertRunValue, value);
}

void UnregisterAlertAutostart() {
  if (const std::unique_ptr<RegistryKey> run = RegistryKey::Open(true, kAlertRunKeyPath)) {
    run->DeleteValue(kAlertRunValue);
  }
}

bool IsAlertProgramRunning() {
  const win::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  const std::wstring wanted = win::ToWide(kAlertProgramName);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more != FALSE;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (::lstrcmpiW(entry.szExeFile, wanted.c_str()) == 0) return true;
  }
  return false;
}

void StartAlertProgram(const std::string& path) {
  // Its result does not matter: a missing program is no error here.
  ::ShellExecuteW(nullptr, L"open", win::ToWide(path).c_str(), nullptr, nullptr, SW_HIDE);
}

void CloseAlertProgram() {
  if (const HWND window = ::FindWindowW(nullptr, L"FTPVartoAlerter")) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
}

double MinutesBeforeNow(int minutes) { return OleDateMinutesBefore(SystemClock().Now(), minutes); }

void WriteLastAlertCheckTime(double oleDate) {
  const auto bytes = OleDateBytes(oleDate);
  RegistryKey::CreateSecret()->WriteBinary("LastAlertCheckTime", bytes);
}

}  // namespace varto::setup
