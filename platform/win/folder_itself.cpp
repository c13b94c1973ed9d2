/*
 * Opens a folder without following a link at its name, and reads the owner and access list from an
 * open handle. OpenFolderItself checks the kind on the handle; OwnerAndList then needs one opened
 * with READ_CONTROL.
 */
#include "platform/win/folder_itself.hpp"

// The security headers need windows.h first.
#include <aclapi.h>

#include "platform/win/system_message.hpp"

namespace varto::win {

OpenedFolder OpenFolderItself(const std::wstring& path, ACCESS_MASK access) {
  OpenedFolder folder{
      UniqueFileHandle(::CreateFileW(
          path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)),
      {}};
  if (!folder.handle) {
    folder.refusal = SystemErrorText(::GetLastError());
    return folder;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(folder.handle.Get(), &information)) {
    folder.refusal = SystemErrorText(::GetLastError());
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    folder.refusal = "it is a link";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    folder.refusal = "it is not a directory";
  }
  // A link or plain file comes back with an open handle as well, so callers must test refusal, not
  // the handle.
  return folder;
}

UniqueLocalMemory OwnerAndList(HANDLE handle) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(handle, SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, nullptr, nullptr, &descriptor);
  // GetSecurityInfo returns its error instead of leaving it as the last one, so it is set here for
  // callers.
  if (status != ERROR_SUCCESS) {
    ::SetLastError(status);
    return UniqueLocalMemory();
  }
  return UniqueLocalMemory(descriptor);
}

}  // namespace varto::win
