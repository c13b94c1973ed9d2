/*
 * Builds a Windows security descriptor from SDDL text. The public constructors turn an account
 * name or a SID into SID text, Rights picks the list for the kind of object and may add an entry
 * for that account, and the private constructor has the system parse the result. Attributes and
 * Dacl then both give out pointers to that one descriptor.
 */
#include "platform/win/admin_only_security.hpp"

#include <sddl.h>

#include <stdexcept>
#include <string>

#include "platform/win/system_message.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::win {
namespace {

// P: protected; A: allowed; SY: LocalSystem; BA: BUILTIN\Administrators. A
// key's entries pass to its subkeys (CI).
constexpr wchar_t kFileRights[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
// KA is for keys what FA is for files. OI is absent because registry values carry no rights of
// their own.
constexpr wchar_t kKeyRights[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";
// A folder's entries pass to its files (OI) and folders (CI).
constexpr wchar_t kFolderRights[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The SID of an account as SDDL text. ".\name" is an account of this
// computer, which the lookup knows by its bare name.
std::wstring AccountSid(std::wstring name) {
  // Matching at position 0 touches the prefix alone: .\svc becomes svc, while DOMAIN\svc stays
  // whole.
  if (name.rfind(L".\\", 0) == 0) name.erase(0, 2);
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidSize = sizeof sid;
  wchar_t domain[256] = {};
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (!::LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use)) {
    throw std::runtime_error("cannot find the account " + ToUtf8(name) + ": " +
                             SystemErrorText(::GetLastError()));
  }
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    throw std::runtime_error("cannot write the SID of " + ToUtf8(name) + ": " +
                             SystemErrorText(::GetLastError()));
  }
  // The system allocated the text; the return copies it into a string before the owner frees it.
  const UniqueLocalMemory owned(text);
  return text;
}

// Needs no account lookup, so a SID that no longer resolves to a name works too.
std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    throw std::runtime_error("cannot write the SID of the account: " +
                             SystemErrorText(::GetLastError()));
  }
  const UniqueLocalMemory owned(text);
  return text;
}

// `accountSid` in SDDL's text, empty for none.
std::wstring Rights(AdminOnlySecurity::Object object, const std::wstring& accountSid) {
  using Object = AdminOnlySecurity::Object;
  std::wstring sddl = object == Object::File          ? kFileRights
                      : object == Object::RegistryKey ? kKeyRights
                                                      : kFolderRights;
  if (accountSid.empty() || accountSid == L"S-1-5-18") return sddl;  // SYSTEM has its entry
  // The added entry has the same rights and inheritance as the fixed ones. For a file and
  // S-1-5-21-1-2-3-1001 the result is D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001).
  const wchar_t* rights = object == Object::File          ? L"(A;;FA;;;"
                          : object == Object::RegistryKey ? L"(A;CI;KA;;;"
                                                          : L"(A;OICI;FA;;;";
  return sddl + rights + accountSid + L")";
}

}  // namespace

// An empty account skips the lookup and leaves the two fixed entries.
AdminOnlySecurity::AdminOnlySecurity(Object object, const std::wstring& account)
    : AdminOnlySecurity(Sddl{Rights(object, account.empty() ? L"" : AccountSid(account))}) {}

AdminOnlySecurity::AdminOnlySecurity(Object object, PSID account)
    : AdminOnlySecurity(Sddl{Rights(object, SidText(account))}) {}

AdminOnlySecurity::AdminOnlySecurity(const Sddl& sddl) {
  const std::wstring& rights = sddl.text;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    throw std::runtime_error("cannot build the administrators' rights: " +
                             SystemErrorText(::GetLastError()));
  }
  descriptor_.Reset(descriptor);
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor;
  // Child processes do not inherit a handle made with these attributes.
  attributes_.bInheritHandle = FALSE;
}

// The list lies inside the descriptor: the caller must neither free it nor use it after this
// object is gone.
PACL AdminOnlySecurity::Dacl() const {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor_.Get(), &present, &dacl, &defaulted);
  return dacl;
}

}  // namespace varto::win
