#include <windows.h>

#include <stdexcept>

#include "common/files/watched_state_file.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/file_refusal.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

UniqueFile CreateWatchedStateFile(const std::string& path) {
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("Cannot create file " + path + ": " + why);
  };
  const std::wstring name = win::ToWide(path);
  // A link goes as the link itself.
  if (!::DeleteFileW(name.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    fail(win::SystemErrorText(::GetLastError()));
  }
  win::ProcessAccount account;
  if (!account.Known()) fail("cannot read the account of the process");
  // Its own list, not the folder's: the folder may let others in later.
  win::AdminOnlySecurity security(win::AdminOnlySecurity::Object::File, account.User());
  // CREATE_NEW: a name planted after the delete is refused, not followed.
  win::UniqueFileHandle handle(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                             security.Attributes(), CREATE_NEW, win::kNoFollow,
                                             nullptr));
  if (!handle) fail(win::SystemErrorText(::GetLastError()));
  return win::StreamOf(std::move(handle), _O_WRONLY | _O_BINARY, "wb", path);
}

}  // namespace varto
