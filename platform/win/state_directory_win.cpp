#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/files/state_directory.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

std::string DefaultStateDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH);
  const std::wstring base =
      length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : L"C:\\ProgramData";
  return win::ToUtf8(base + L"\\FTPVarto");
}

void PrepareStateDirectory(const std::string& path) {
  const std::wstring directory = win::ToWide(path);
  // SYSTEM and Administrators only, nothing inherited from ProgramData.
  win::AdminOnlySecurity security(win::AdminOnlySecurity::Object::File);
  if (!::CreateDirectoryW(directory.c_str(), security.Attributes()) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("Cannot use state folder " + path + ": " +
                             win::SystemErrorText(::GetLastError()));
  }
  const DWORD kind = ::GetFileAttributesW(directory.c_str());
  if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw std::runtime_error("Cannot use state folder " + path + ": it is not a directory");
  }
}

}  // namespace varto
