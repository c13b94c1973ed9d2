// The settings key's rights as the setup program sets them, read back from
// the registry: SYSTEM and Administrators alone. Windows keeps the list
// protected from inheritance too; Wine does not keep that flag, so the
// entries are what is checked here.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/registry_key.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

constexpr char kTestKey[] = "Software\\Marbex\\FTPVartoRightsTest";

// "allow SID" for each allowing entry.
std::vector<std::string> Rights(const char* path) {
  win::UniqueRegistryKey key;
  EXPECT_EQ(
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::ToWide(path).c_str(), 0, READ_CONTROL, key.Put()),
      ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(::GetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor),
            ERROR_SUCCESS);
  const win::UniqueLocalMemory owned(descriptor);
  std::vector<std::string> rights;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  for (DWORD index = 0; present && dacl != nullptr && index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    ::GetAce(dacl, index, &entry);
    if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    ::ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &sid);
    const win::UniqueLocalMemory ownedSid(sid);
    rights.push_back("allow " + win::ToUtf8(sid));
  }
  return rights;
}

const std::vector<std::string> kAdminOnly{"allow S-1-5-18", "allow S-1-5-32-544"};

TEST(SecretKeyRights, NewKeyIsCreatedForSystemAndAdministratorsAlone) {
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::ToWide(kTestKey).c_str());
  RegistryKey::CreateSecret(kTestKey)->WriteString("ServicePswd", "x");
  EXPECT_EQ(Rights(kTestKey), kAdminOnly);
  EXPECT_EQ(RegistryKey::Open(false, kTestKey)->OtherReaders(), "");
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::ToWide(kTestKey).c_str());
}

// A key made by hand or by reg import under HKLM\Software: Users may read it.
void GrantUsersRead(const char* path) {
  win::UniqueRegistryKey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::ToWide(path).c_str(), 0, WRITE_DAC, key.Put()),
            ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;KR;;;BU)(A;;KA;;;BA)(A;;KA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
  const win::UniqueLocalMemory owned(descriptor);
  ASSERT_EQ(::RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
}

TEST(SecretKeyRights, ExistingKeyThatUsersMayReadIsTightened) {
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::ToWide(kTestKey).c_str());
  RegistryKey::Create(kTestKey)->WriteString("ServicePswd", "x");
  GrantUsersRead(kTestKey);
  EXPECT_EQ(RegistryKey::Open(false, kTestKey)->OtherReaders(), "BUILTIN\\Users");
  RegistryKey::CreateSecret(kTestKey);
  EXPECT_EQ(Rights(kTestKey), kAdminOnly);
  EXPECT_EQ(RegistryKey::Open(false, kTestKey)->OtherReaders(), "");
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::ToWide(kTestKey).c_str());
}

}  // namespace
}  // namespace varto
