/*
 * Reads a file's access list from its security descriptor and has win::OtherReaders look in it for
 * the right to read the file's data.
 */
#include <aclapi.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/secret_readers.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

std::string OtherReaders(const std::string& path) {
  std::wstring name = win::ToWide(path);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status =
      ::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot read the rights of " + path + ": " +
                             win::SystemErrorText(status));
  }
  // The system allocates the descriptor and leaves its release to the caller; the owner holds it
  // until the call below has read it, even if that throws.
  const win::UniqueLocalMemory owned(descriptor);
  return win::OtherReaders(descriptor, FILE_READ_DATA);
}

}  // namespace varto
