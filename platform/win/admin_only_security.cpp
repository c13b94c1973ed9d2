/*
 * Turns one of two fixed rights strings into a security descriptor, and offers it as creation
 * attributes or as a bare access list. Both results point into memory that descriptor_ owns, so
 * the object must outlive their use.
 */
#include "platform/win/admin_only_security.hpp"

#include <sddl.h>

#include <stdexcept>
#include <string>

#include "platform/win/system_message.hpp"

namespace varto::win {
namespace {

// P: protected; A: allowed; SY: LocalSystem; BA: BUILTIN\Administrators. A
// key's entries pass to its subkeys (CI).
constexpr wchar_t kFileRights[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
constexpr wchar_t kKeyRights[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";

}  // namespace

AdminOnlySecurity::AdminOnlySecurity(Object object) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          object == Object::File ? kFileRights : kKeyRights, SDDL_REVISION_1, &descriptor,
          nullptr)) {
    throw std::runtime_error("cannot build the administrators' rights: " +
                             SystemErrorText(::GetLastError()));
  }
  // Windows allocated the descriptor; from here descriptor_ owns it and attributes_ merely borrows
  // the same pointer.
  descriptor_.Reset(descriptor);
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor;
  // Child processes do not inherit a handle created with these attributes.
  attributes_.bInheritHandle = FALSE;
}

PACL AdminOnlySecurity::Dacl() const {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor_.Get(), &present, &dacl, &defaulted);
  return dacl;
}

}  // namespace varto::win
