#pragma once
// The rights of a secret on Windows: SYSTEM and Administrators have full
// access and nobody else has any; the list is protected, so nothing is
// inherited from the folder or the parent key.
#include <windows.h>

#include "platform/win/unique_handle.hpp"

namespace varto::win {

class AdminOnlySecurity {
 public:
  enum class Object { File, RegistryKey };

  // Throws std::runtime_error when the system cannot build it.
  explicit AdminOnlySecurity(Object object);

  // For CreateFileW and RegCreateKeyExW.
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  // For SetSecurityInfo on an object that exists.
  [[nodiscard]] PACL Dacl() const;

 private:
  UniqueLocalMemory descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace varto::win
