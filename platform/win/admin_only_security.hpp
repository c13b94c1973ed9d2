#pragma once
// The rights of a secret on Windows: SYSTEM and Administrators have full
// access and nobody else has any; the list is protected, so nothing is
// inherited from the folder or the parent key. A folder of the service's
// may let one more account in: the one the service runs as.
#include <windows.h>

#include <string>

#include "platform/win/unique_handle.hpp"

namespace varto::win {

class AdminOnlySecurity {
 public:
  // A folder's entries pass to what is made in it.
  enum class Object { File, RegistryKey, Folder };

  // `account` ("name", "DOMAIN\name" or ".\name") gets full access too when
  // not empty. Throws std::runtime_error when the system cannot build it or
  // does not know the account.
  explicit AdminOnlySecurity(Object object, const std::wstring& account = {});
  // The same with the account's SID: the process's own account, for one.
  AdminOnlySecurity(Object object, PSID account);

  // For CreateFileW, CreateDirectoryW and RegCreateKeyExW.
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  // For SetSecurityInfo on an object that exists.
  [[nodiscard]] PACL Dacl() const;

 private:
  struct Sddl {
    std::wstring text;
  };
  explicit AdminOnlySecurity(const Sddl& sddl);

  UniqueLocalMemory descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace varto::win
