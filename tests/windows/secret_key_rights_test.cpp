// The settings key's rights as the setup program sets them, read back from
// the registry: SYSTEM and Administrators alone. Windows keeps the list
// protected from inheritance too; Wine does not keep that flag, so the
// entries are what is checked here.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/secret_readers.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/registry_key.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"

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

// Who else may read, change or replace a key file, from its owner and access
// list and those of its folders. Wine keeps no rights of files (it reports
// none), so the descriptors are made from SDDL and read as the start reads
// those of the file and of each folder above it.
TEST(SecretFileRights, OwnersAndEntriesThatLetOthersReadChangeOrReplace) {
  struct Case {
    const wchar_t* sddl;
    std::string owner;      // a foreign owner
    std::string readers;    // who may read it as a file
    std::string writers;    // who may change it as a file
    std::string replacers;  // who may replace entries of it as a folder
  };
  for (const Case& c : {
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)", "", "", "", ""},
           Case{L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;BU)", "", "BUILTIN\\Users", "", ""},
           Case{L"O:BAD:(A;;FA;;;SY)(A;;FW;;;BU)", "", "", "BUILTIN\\Users", ""},
           Case{L"O:BAD:(A;;WD;;;WD)(A;;GA;;;AU)", "", "NT AUTHORITY\\Authenticated Users",
                "Everyone, NT AUTHORITY\\Authenticated Users",
                "Everyone, NT AUTHORITY\\Authenticated Users"},
           Case{L"O:BUD:P(A;;FA;;;SY)(A;;FA;;;BA)", "BUILTIN\\Users", "", "", ""},
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;0x40;;;BU)", "", "", "", "BUILTIN\\Users"},
           // Making files in a folder leaves those in it where they are; an
           // inherit-only entry is for the children.
           Case{L"O:BAD:P(A;;0x1200a7;;;BU)(A;OICIIO;FA;;;BU)", "", "BUILTIN\\Users",
                "BUILTIN\\Users", ""},
           Case{L"O:BAD:", "", "", "", ""},  // an empty list lets nobody in
           Case{L"O:BA", "", "Everyone (no access list)", "Everyone (no access list)",
                "Everyone (no access list)"},
       }) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    const win::UniqueLocalMemory owned(descriptor);
    SCOPED_TRACE(win::ToUtf8(c.sddl));
    EXPECT_EQ(win::ForeignOwner(descriptor), c.owner);
    EXPECT_EQ(win::OtherReaders(descriptor, FILE_READ_DATA), c.readers);
    EXPECT_EQ(win::OtherAccess(descriptor, win::kFileChangeRights), c.writers);
    EXPECT_EQ(win::OtherAccess(descriptor, win::kFolderReplaceRights), c.replacers);
  }
}

// The file and every folder above it are read. Wine keeps no rights of its
// own for files: it makes a list from the Unix mode (0644 lets Everyone
// read), and its folders of ours give nobody the right to replace entries.
TEST(SecretFileRights, ReadsTheFileAndTheFoldersAboveIt) {
  const std::string folder = test::MakeScratchDirectory();
  std::ofstream(std::filesystem::path(win::ToWide(folder + "\\up.key"))) << "secret";
  EXPECT_EQ(OtherReaders(folder + "\\up.key").find("the folder "), std::string::npos)
      << OtherReaders(folder + "\\up.key");
  EXPECT_THROW(OtherReaders(folder + "\\missing\\up.key"), std::runtime_error);
}

// The service's folders are read as the start reads them: Wine makes a
// folder's list from its Unix mode, and a scratch folder's (0755) lets
// Everyone list it; who a list names is the table above (FILE_LIST_DIRECTORY
// is FILE_READ_DATA). A folder whose rights cannot be read is an error.
TEST(ServiceFolderRights, TheStartReadsWhoMayListAFolder) {
  const std::string folder = test::MakeScratchDirectory();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(win::ToWide(folder).c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                    &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  const win::UniqueLocalMemory owned(descriptor);
  EXPECT_EQ(win::OtherFolderReaders(folder), win::OtherReaders(descriptor, FILE_LIST_DIRECTORY));
  EXPECT_THROW(win::OtherFolderReaders(folder + "\\missing"), std::runtime_error);
}

// The lists the setup program gives its folders and the secrets, as SDDL:
// protected, SYSTEM and Administrators, and the service's account when one
// is set. Wine keeps no list on a folder (it shows one made from the Unix
// mode), so the list is read from the descriptor built, not from the folder.
TEST(ServiceFolderRights, AdministratorsAndTheServiceAccountAlone) {
  using Object = win::AdminOnlySecurity::Object;
  wchar_t name[256] = {};
  DWORD size = 256;
  ASSERT_TRUE(::GetUserNameW(name, &size));
  win::ProcessAccount account;
  wchar_t* sid = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(account.User(), &sid));
  const win::UniqueLocalMemory sidOwner(sid);
  const std::wstring own = sid;
  struct Case {
    Object object;
    std::wstring account;
    std::wstring sddl;
  };
  for (const Case& c : {
           Case{Object::Folder, L"", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
           Case{Object::Folder, name,
                L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + own + L")"},
           Case{Object::Folder, std::wstring(L".\\") + name,
                L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + own + L")"},
           Case{Object::File, L"", L"D:P(A;;FA;;;SY)(A;;FA;;;BA)"},
           Case{Object::RegistryKey, L"", L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)"},
       }) {
    SCOPED_TRACE(win::ToUtf8(c.account));
    win::AdminOnlySecurity rights(c.object, c.account);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        rights.Attributes()->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
        &text, nullptr));
    const win::UniqueLocalMemory textOwner(text);
    EXPECT_EQ(std::wstring(text), c.sddl);
    EXPECT_EQ(win::OtherAccess(rights.Attributes()->lpSecurityDescriptor, win::kAnyRight), "");
  }
  // An account the system does not know is an error, not a list without it.
  EXPECT_THROW(win::AdminOnlySecurity(Object::Folder, L"NoSuchAccountOfFTPVarto"),
               std::runtime_error);
}

}  // namespace
}  // namespace varto
