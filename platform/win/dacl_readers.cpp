/*
 * Names the accounts, outside a small accepted set, that hold given rights on an object or own it;
 * empty text means none. OtherAccess walks the access list, OtherReaders calls it with a read
 * mask, and ForeignOwner looks at the owner alone. The accepted SIDs are gathered anew for each
 * check: SYSTEM, Administrators and the account this process runs as.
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
  auto size = static_cast<DWORD>(sid.size());
  // Empty bytes match nobody in IsOneOf, so after a failure here the account is reported, not
  // passed over.
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// The service may run under an account of its own (the setup program sets one).
SidBytes ProcessUserSid() {
  UniqueKernelObject token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
  // The first call only asks for the size, which varies with the SID; the second fills the buffer.
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    return {};
  }
  // The SID lies inside the user buffer, so its bytes are copied out before that is freed.
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

// Falls back from DOMAIN\name to the bare name, then to the SID's text when the lookup fails, and
// last to fixed words.
std::string AccountName(PSID sid) {
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    return domain[0] != L'\0' ? ToUtf8(domain) + "\\" + ToUtf8(name) : ToUtf8(name);
  }
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  const UniqueLocalMemory owned(text);
  return ToUtf8(text);
}

bool IsOneOf(PSID sid, const std::vector<SidBytes>& sids) {
  for (const SidBytes& own : sids) {
    // An empty entry is a SID that could not be obtained; EqualSid must not be given its data.
    if (!own.empty() && ::EqualSid(sid, const_cast<BYTE*>(own.data()))) return true;
  }
  return false;
}

std::vector<SidBytes> TrustedSids() {
  return {WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid),
          ProcessUserSid()};
}

// The owner of Windows' own folders (C:\ among them).
SidBytes TrustedInstallerSid() {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                &sid)) {
    return {};
  }
  const UniqueLocalMemory owned(sid);
  const auto* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

}  // namespace

std::string OtherAccess(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // On Windows a missing or null list lets everyone in, whereas a list with no entries lets nobody
  // in and yields empty text below.
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    return "Everyone (no access list)";
  }
  const std::vector<SidBytes> trusted = TrustedSids();
  std::string others;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An inherit-only entry is for the children, not for the object.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // One shared bit is enough: rights 0x3 and a mask of 0x2 count. GENERIC_ALL is added because
    // an entry may hold it in place of specific rights.
    if ((allowed->Mask & (rights | GENERIC_ALL)) == 0) continue;
    // SidStart is just the first part of the SID; the rest follows it in the entry.
    const PSID sid = &allowed->SidStart;
    // An account with two matching entries is named twice.
    if (!IsOneOf(sid, trusted)) others += (others.empty() ? "" : ", ") + AccountName(sid);
  }
  return others;
}

std::string OtherReaders(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK readRights) {
  // An entry may carry the generic bit in place of the object's specific read rights.
  return OtherAccess(descriptor, readRights | GENERIC_READ);
}

std::string ForeignOwner(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // An owner that cannot be read must not give empty text, which means an accepted owner.
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
    return "an unknown account";
  }
  std::vector<SidBytes> trusted = TrustedSids();
  // Accepted as an owner only; OtherAccess still reports rights held by this account.
  trusted.push_back(TrustedInstallerSid());
  return IsOneOf(owner, trusted) ? std::string() : AccountName(owner);
}

}  // namespace varto::win
