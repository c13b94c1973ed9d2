// The settings window's folder and file choosers, its two file viewers and
// the tools menu.
#include <windows.h>
// The shell's headers need windows.h first.
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "common/base/path_helpers.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/main_window.hpp"

namespace varto::setup {
namespace {

// An open-file dialog; the chosen file, or "" when it was cancelled.
std::string OpenFileDialog(HWND owner, const std::string& folder, const wchar_t* filter,
                           const wchar_t* fileName = L"") {
  std::wstring file(MAX_PATH * 4, L'\0');
  // Replacing as many nulls as the name has characters keeps the buffer's length: the 19
  // characters of "FTPVartoService.exe" leave 1040 in all, the last 1021 still null, and the
  // dialog opens with that name filled in.
  file.replace(0, std::wstring(fileName).size(), fileName);
  const std::wstring initial = win::ToWide(folder);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&dialog)) return "";
  // c_str() cuts the text at its first null; the string object itself still holds all 1040
  // characters.
  return win::ToUtf8(file.c_str());
}

}  // namespace

void TfrmMainDnSetup::ChooseFolder(ControlId edit) {
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW browse{};
  browse.hwndOwner = window_;
  browse.pszDisplayName = name;
  browse.lpszTitle = L"Výběr adresáře";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  const PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return;
  wchar_t path[MAX_PATH] = {};
  // The item list is not a path yet, and the conversion fails for an item outside the file system.
  // The list is the caller's to free, so it is freed before either way out.
  const bool found = ::SHGetPathFromIDListW(chosen, path) != FALSE;
  ::CoTaskMemFree(chosen);
  if (!found) return;
  SetText(edit, win::ToUtf8(path));
  FModified = true;
}

void TfrmMainDnSetup::SpeedButton1Click() { ChooseFolder(kEdTarget); }

void TfrmMainDnSetup::SpeedButton2Click() { ChooseFolder(kEdMsgDir); }

void TfrmMainDnSetup::SpeedButton3Click() { ChooseFolder(kEdLog); }

// The designer's numbered name for the key file's chooser, kept as the
// program has always had it.
void TfrmMainDnSetup::SpeedButton8Click() {
  // The filter is pairs of label and pattern closed by an empty string: the last written null ends
  // the pattern, the literal's own terminator closes the list.
  const std::string file =
      OpenFileDialog(window_, ExtractFilePath(Text(kEdKey)), L"Soubor klíče (*.key)\0*.key\0");
  if (file.empty()) return;
  SetText(kEdKey, file);
  FModified = true;
}

void TfrmMainDnSetup::SpeedButton4Click() {
  const std::string file =
      OpenFileDialog(window_, ExtractFilePath(Text(kEdService)),
                     L"Služba FTPVartoService\0FTPVartoService.exe\0", L"FTPVartoService.exe");
  if (file.empty()) return;
  SetText(kEdService, file);
  FModified = true;
  // Reads the path back from the edit, so it has to come after SetText.
  ShowVersionOfService();
}

// Only views: no edit is written and FModified stays as it was.
void TfrmMainDnSetup::ViewFile(ControlId folder, const wchar_t* filter) {
  const std::string file = OpenFileDialog(window_, Text(folder), filter);
  if (file.empty()) return;
  // Opened in the program Windows associates with its type.
  ::ShellExecuteW(window_, L"open", win::ToWide(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The filters as the program has always shown them.
void TfrmMainDnSetup::sbLogViewClick() { ViewFile(kEdLog, L"Log soubory (*.log)\0*.log\0"); }

void TfrmMainDnSetup::sbMsgViewClick() { ViewFile(kEdMsgDir, L"Soubory zpráv (*.txt)\0*.txt\0"); }

void TfrmMainDnSetup::sbToolsClick() {
  RECT button{};
  ::GetWindowRect(Control(kSbTools), &button);
  // The button's top-right corner.
  PopUpTools({button.right, button.top});
}

// The point is in screen coordinates, as GetWindowRect gives them. Without TPM_RETURNCMD the
// chosen item reaches window_ as a WM_COMMAND message.
void TfrmMainDnSetup::PopUpTools(POINT screen) {
  ::TrackPopupMenu(pmTools_.Get(), TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, window_,
                   nullptr);
}

}  // namespace varto::setup
