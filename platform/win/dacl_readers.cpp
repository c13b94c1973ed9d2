/*
 * Lists the accounts that an access list lets read an object, leaving out the expected ones.
 * OtherReaders walks the list's entries, compares each account's SID with the trusted ones and
 * turns the rest into names. The helpers that fetch a trusted SID return an empty one on failure,
 * which then matches nobody, so a failure can only lengthen the list.
 */
#include "platform/win/dacl_readers.hpp"

#include <sddl.h>

#include <vector>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::win {
namespace {

using SidBytes = std::vector<BYTE>;

SidBytes WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  SidBytes sid(SECURITY_MAX_SID_SIZE);
  // Goes in as the buffer's capacity and comes back as the SID's real length.
  auto size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// The service may run under an account of its own (the setup program sets one).
SidBytes ProcessUserSid() {
  UniqueKernelObject token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  // The call before this one fails by design and only reports the size needed.
  std::vector<BYTE> user(size);
  if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    return {};
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  // The SID lies inside `user`, which ends with this function, so its bytes are copied out.
  return {bytes, bytes + ::GetLengthSid(sid)};
}

std::string AccountName(PSID sid) {
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    return domain[0] != L'\0' ? ToUtf8(domain) + "\\" + ToUtf8(name) : ToUtf8(name);
  }
  // An account that cannot be looked up, such as a deleted one, is shown by its "S-1-..." text.
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  const UniqueLocalMemory owned(text);
  return ToUtf8(text);
}

}  // namespace

std::string OtherReaders(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK readRights) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // A missing or null list grants everyone access. An empty list is the opposite: it has no
  // entries, so the loop finds no readers.
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    return "Everyone (no access list)";
  }
  const std::vector<SidBytes> trusted{WellKnownSid(WinLocalSystemSid),
                                      WellKnownSid(WinBuiltinAdministratorsSid), ProcessUserSid()};
  std::string readers;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An inherit-only entry is for the children, not for the object.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // For FILE_READ_DATA (0x1), an entry that grants only FILE_WRITE_DATA (0x2) shares no bit and
    // is skipped.
    if ((allowed->Mask & (readRights | GENERIC_READ | GENERIC_ALL)) == 0) continue;
    // SidStart is the first part of a SID stored within the entry itself, so its address serves as
    // the SID.
    const PSID sid = &allowed->SidStart;
    bool known = false;
    for (const SidBytes& own : trusted) {
      known = known || (!own.empty() && ::EqualSid(sid, const_cast<BYTE*>(own.data())));
    }
    // An account with two matching entries is named twice.
    if (!known) readers += (readers.empty() ? "" : ", ") + AccountName(sid);
  }
  return readers;
}

}  // namespace varto::win
