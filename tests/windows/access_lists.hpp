#pragma once
// Access lists as SDDL text, for the Windows tests that compare them.
#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/win/unique_handle.hpp"

namespace varto::test {

// The descriptor's access list as SDDL text.
inline std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"unreadable";
  }
  const win::UniqueLocalMemory textOwner(text);
  return text;
}

// The access list of a file or directory as SDDL text.
inline std::wstring ListOf(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"unreadable";
  }
  const win::UniqueLocalMemory owned(descriptor);
  return SddlOf(descriptor);
}

}  // namespace varto::test
