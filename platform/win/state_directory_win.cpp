#include <windows.h>
// shlobj.h and knownfolders.h after windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

#include "common/files/state_directory.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/folder_itself.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw std::runtime_error("Cannot use state folder " + path + ": " + why);
}

// Rights that let another account put a file of its own in the folder or
// take the place of one there.
constexpr ACCESS_MASK kPlantRights =
    win::kFolderReplaceRights | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE;

}  // namespace

std::string DefaultStateDirectory() {
  // The system's folder, not the environment's: the service and the
  // administrator's check must find the same one (Wine gives a service
  // another %ProgramData%).
  wchar_t* known = nullptr;
  std::wstring base = L"C:\\ProgramData";
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) base = known;
  ::CoTaskMemFree(known);
  return win::ToUtf8(base + L"\\FTPVarto");
}

void PrepareStateDirectory(const std::string& path) {
  const std::wstring directory = win::ToWide(path);
  win::ProcessAccount account;
  if (!account.Known()) Refuse(path, "cannot read the account of the process");
  // SYSTEM, Administrators and the account the service runs as, nothing
  // inherited from ProgramData.
  win::AdminOnlySecurity security(win::AdminOnlySecurity::Object::Folder, account.User());
  if (!::CreateDirectoryW(directory.c_str(), security.Attributes()) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    Refuse(path, win::SystemErrorText(::GetLastError()));
  }
  const win::OpenedFolder folder = win::OpenFolderItself(directory, READ_CONTROL);
  if (!folder.refusal.empty()) Refuse(path, folder.refusal);
  const win::UniqueLocalMemory rights = win::OwnerAndList(folder.handle.Get());
  if (!rights) Refuse(path, "cannot read its rights: " + win::SystemErrorText(::GetLastError()));
  if (const std::string owner = win::ForeignOwner(rights.Get()); !owner.empty()) {
    Refuse(path, "it belongs to " + owner);
  }
  if (const std::string others = win::OtherAccess(rights.Get(), kPlantRights); !others.empty()) {
    Refuse(path, "others can write to it (" + others + ")");
  }
}

}  // namespace varto
