// The check box "Upozornění programem": the alert program registered in the
// Windows Run key and started, or unregistered and closed.
#include "common/config_key.hpp"
#include "common/cycle_files.hpp"
#include "common/path_helpers.hpp"
#include "platform/win/registry_key.hpp"
#include "setup/alert_program.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {

bool TfrmMainDnSetup::IsAlertAutostartRegistered() const {
  try {
    const std::unique_ptr<RegistryKey> run = RegistryKey::Open(true, kAlertRunKeyPath);
    return run && run->HasValue(kAlertRunValue);
  } catch (const SettingsError&) {
    // Without full access to the Run key the box shows it unregistered.
    return false;
  }
}

void TfrmMainDnSetup::RegisterAlertAutostart() {
  const std::string path = GetAlertProgramPath();
  const std::string value = AlertRunValue(path);
  // Not reported, as a missing program is not: the box shows it unregistered
  // at the next start.
  if (value.empty() || !FileExists(path)) return;
  RegistryKey::Create(kAlertRunKeyPath)->WriteString(kAlertRunValue, value);
}

void TfrmMainDnSetup::UnregisterAlertAutostart() {
  if (const std::unique_ptr<RegistryKey> run = RegistryKey::Open(true, kAlertRunKeyPath)) {
    run->DeleteValue(kAlertRunValue);
  }
}

std::string TfrmMainDnSetup::GetAlertProgramPath() const {
  return ExtractFilePath(Text(kEdService)) + kAlertProgramName;
}

void TfrmMainDnSetup::chkUseAlertClick() {
  if (Checked(kChkUseAlert)) {
    if (!IsAlertAutostartRegistered()) RegisterAlertAutostart();
    if (!IsAlertProgramRunning()) StartAlertProgram(GetAlertProgramPath());
  } else {
    if (IsAlertAutostartRegistered()) UnregisterAlertAutostart();
    if (IsAlertProgramRunning()) CloseAlertProgram();
  }
}

}  // namespace varto::setup
