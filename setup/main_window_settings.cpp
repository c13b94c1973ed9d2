// The settings window's creation, the registry values it loads and saves,
// the first-run defaults and the unsaved-changes guard.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/base/file_version.hpp"
#include "common/base/path_helpers.hpp"
#include "common/base/secure_wipe.hpp"
#include "common/cipher/cipher.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/file_steps.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/message_dialogs.hpp"
#include "platform/win/program_path.hpp"
#include "platform/win/registry_key.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/alert_program.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {
namespace {

// The service program beside the setup program (first run).
constexpr char kServiceProgram[] = "FTPVartoService.exe";

std::string ProgramFolder() {
  return StripTrailingBackslash(ExtractFilePath(win::ToUtf8(win::ProgramPath()))) + "\\";
}

// The first key file the directory search returns, or "". The cipher's own
// key, which lies beside the library as VartoCrpt.key, is no key file of a
// connection.
std::string FirstKeyFile(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  const win::UniqueFindHandle search(
      ::FindFirstFileW(win::ToWide(folder + "*.key").c_str(), &found));
  if (!search) return "";
  std::string name;
  do {
    if (::lstrcmpiW(found.cFileName, L"VartoCrpt.key") != 0) name = win::ToUtf8(found.cFileName);
  } while (name.empty() && ::FindNextFileW(search.Get(), &found));
  return name;
}

// Makes a folder of the service's that only SYSTEM, Administrators and the
// service's account may use: under Program Files it would let Users read
// what comes down. An account the system does not know cannot run the
// service either, and the folder is then the administrators' alone. A
// folder that cannot be made is left, as the program always has.
void MakeServiceFolder(const std::string& path, const std::string& account) {
  std::optional<win::AdminOnlySecurity> rights;
  try {
    rights.emplace(win::AdminOnlySecurity::Object::Folder, win::ToWide(account));
  } catch (const std::runtime_error&) {
    rights.emplace(win::AdminOnlySecurity::Object::Folder);
  }
  ::CreateDirectoryW(win::ToWide(path).c_str(), rights->Attributes());
}

}  // namespace

void TfrmMainDnSetup::FormCreate() {
  bool loaded = true;
  try {
    LoadFromRegistry();
  } catch (const std::exception& error) {
    ReportError(error);
    loaded = false;
  }
  // Whatever the loading left out, the panel shows the service as it is and
  // nothing loaded so far counts as a change of the user's.
  UpdateServiceUserControls();
  try {
    RefreshServiceStatus();
  } catch (const std::exception& error) {
    ReportError(error);
  }
  FModified = false;
  // The steps after a failed loading are left out, the caption's version
  // included.
  if (!loaded) return;
  try {
    SetChecked(kChkUseAlert, IsAlertAutostartRegistered());
    const std::string caption = "Nastavení programu FTP Varto Down  ( Verze " +
                                GetFileVersionStr(win::ToUtf8(win::ProgramPath())) + " )";
    ::SetWindowTextW(window_, win::ToWide(caption).c_str());
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TfrmMainDnSetup::LoadFromRegistry() {
  if (const std::unique_ptr<RegistryKey> key = RegistryKey::Open(true)) {
    const auto text = [&](const char* name, ControlId edit) {
      if (const auto value = key->ReadString(name)) SetText(edit, *value);
    };
    text(setting::kTargetDir, kEdTarget);
    text(setting::kMessageDir, kEdMsgDir);
    text(setting::kLogDirDown, kEdLog);
    if (const auto minutes = key->ReadInteger(setting::kIntervalDown)) {
      spinInterval_.SetValue(*minutes);
    }
    text(config_value::kService, kEdService);
    text(setting::kKeyFileDown, kEdKey);
    if (const auto bytes = key->ReadInteger(setting::kLogSizeDown))
      spinLogSize_.SetValue(*bytes / 1000);
    if (const auto flag = key->ReadInteger(setting::kLogFileNotFoundDown)) {
      SetChecked(kChLogFileNotFound, *flag != 0);
    }
    if (const auto flag = key->ReadInteger("ServiceUserAndPswd")) {
      SetChecked(kChkUserPswd, *flag != 0);
    }
    text("ServiceUser", kEdUser);
    if (const auto password = key->ReadString("ServicePswd")) {
      try {
        std::string plain = DecryptStringPas(*password);
        const WipeAtExit wipePlain(plain);
        SetText(kEdPswd, plain);
      } catch (const std::exception& error) {
        // The rest loads; the stored password stays until one is typed.
        ReportError(
            std::runtime_error(std::string("Cannot decipher 'ServicePswd': ") + error.what()));
        keepStoredPassword_ = true;
      }
    }
  }
  ApplyFirstRunDefaults();
  ShowVersionOfService();
}

void TfrmMainDnSetup::ApplyFirstRunDefaults() {
  const std::string folder = ProgramFolder();
  bool filled = false;
  if (Text(kEdKey).empty()) {
    const std::string key = FirstKeyFile(folder);
    if (!key.empty()) {
      SetText(kEdKey, folder + key);
      filled = true;
    }
  }
  if (Text(kEdService).empty() && FileExists(folder + kServiceProgram)) {
    SetText(kEdService, folder + kServiceProgram);
    filled = true;
  }
  for (const auto& [edit, name] :
       {std::pair{kEdTarget, "Data"}, std::pair{kEdMsgDir, "Zpravy"}, std::pair{kEdLog, "Log"}}) {
    if (!Text(edit).empty()) continue;
    // A folder that cannot be made is still filled in and saved.
    MakeServiceFolder(folder + name, ServiceAccount());
    SetText(edit, folder + name);
    filled = true;
  }
  if (!filled) return;
  if (FileExists(Text(kEdService))) {
    // The second run finds the program registered and running: registered
    // and started at most once.
    ShowChecked(kChkUseAlert, true);
    chkUseAlertClick();
  }
  SaveToRegistry();
}

void TfrmMainDnSetup::SaveToRegistry() {
  {
    const std::unique_ptr<RegistryKey> key = RegistryKey::CreateSecret();
    key->WriteString(setting::kTargetDir, StripTrailingBackslash(Text(kEdTarget)));
    key->WriteString(setting::kMessageDir, StripTrailingBackslash(Text(kEdMsgDir)));
    key->WriteString(setting::kLogDirDown, StripTrailingBackslash(Text(kEdLog)));
    key->WriteInteger(setting::kIntervalDown, static_cast<std::uint32_t>(spinInterval_.Value()));
    key->WriteString(config_value::kService, Text(kEdService));
    key->WriteString(setting::kKeyFileDown, Text(kEdKey));
    key->WriteInteger(setting::kLogSizeDown,
                      static_cast<std::uint32_t>(spinLogSize_.Value()) * 1000U);
    key->WriteInteger(setting::kLogFileNotFoundDown, Checked(kChLogFileNotFound) ? 1 : 0);
    key->WriteInteger("ServiceUserAndPswd", Checked(kChkUserPswd) ? 1 : 0);
    key->WriteString("ServiceUser", Text(kEdUser));
    if (!keepStoredPassword_) {
      std::string typed = Text(kEdPswd);
      const WipeAtExit wipeTyped(typed);
      key->WriteString("ServicePswd", EncryptStringPas(typed));
    }
  }
  FModified = false;
  if (panel_->IsRunning()) {
    // The question as the program has always asked it.
    const int answer = ShowConfirmMessage(
        "Aby se projevily změny, je nutno službu restartovat !!\r\nRestartovat nyní ??",
        kDialogYes | kDialogNo);
    if (answer == IDYES) StampAlertCheckTime(panel_->Restart());
  }
}

std::string TfrmMainDnSetup::ServiceAccount() const {
  return Checked(kChkUserPswd) ? Text(kEdUser) : std::string();
}

void TfrmMainDnSetup::UpdateServiceUserControls() {
  const bool enabled = Checked(kChkUserPswd);
  for (const ControlId edit : {kEdUser, kEdPswd}) {
    ::EnableWindow(Control(edit), enabled ? TRUE : FALSE);
    ::InvalidateRect(Control(edit), nullptr, TRUE);
  }
}

bool TfrmMainDnSetup::FormCloseQuery() {
  if (!FModified) return true;
  // The question as the program has always asked it.
  const int answer = ShowConfirmMessage("V nastavení byly provedeny změny. Uložit ??",
                                        kDialogYes | kDialogNo | kDialogCancel);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) {
    try {
      SaveToRegistry();
    } catch (const std::exception& error) {
      ReportError(error);
      return false;
    }
  }
  return true;
}

void TfrmMainDnSetup::ShowVersionOfService() {
  SetText(kLblVersion, GetFileVersionStr(Text(kEdService)));
}

}  // namespace varto::setup
