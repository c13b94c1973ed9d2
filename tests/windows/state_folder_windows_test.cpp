// The state folder on Windows: made for SYSTEM, Administrators and the
// account the service runs as; one that others can write to decides nothing.
#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "common/files/state_directory.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"
#include "tests/windows/access_lists.hpp"

namespace varto {
namespace {

using test::ListOf;
using test::SddlOf;
using testing::HasSubstr;

// The service under an account of its own reads and writes its state: the
// list names that account beside SYSTEM and Administrators. Wine keeps no
// list on a folder, so the list is read from the descriptor built.
TEST(StateFolderWindows, ListNamesTheServicesOwnAccount) {
  win::ProcessAccount account;
  ASSERT_TRUE(account.Known());
  wchar_t* sid = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(account.User(), &sid));
  const win::UniqueLocalMemory sidOwner(sid);
  win::AdminOnlySecurity rights(win::AdminOnlySecurity::Object::Folder, account.User());
  EXPECT_EQ(SddlOf(rights.Attributes()->lpSecurityDescriptor),
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::wstring(sid) + L")");
  // LocalSystem has its entry already.
  PSID system = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-18", &system));
  const win::UniqueLocalMemory systemOwner(system);
  win::AdminOnlySecurity forSystem(win::AdminOnlySecurity::Object::Folder, system);
  EXPECT_EQ(SddlOf(forSystem.Attributes()->lpSecurityDescriptor),
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(StateFolderWindows, MadeWhenMissingAndTakenWhenOurs) {
  const std::string path = test::MakeScratchDirectory() + "\\state";
  PrepareStateDirectory(path);
  const DWORD kind = ::GetFileAttributesW(win::ToWide(path).c_str());
  ASSERT_NE(kind, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(kind & FILE_ATTRIBUTE_DIRECTORY, 0U);
  // The second run finds it there.
  EXPECT_NO_THROW(PrepareStateDirectory(path));
}

TEST(StateFolderWindows, AFileOrAFolderOthersCanWriteToIsRefused) {
  const std::string file = test::MakeScratchDirectory() + "\\state";
  ASSERT_TRUE(::CloseHandle(::CreateFileW(win::ToWide(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
  try {
    PrepareStateDirectory(file);
    ADD_FAILURE() << "a file was taken as the state folder";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 ("Cannot use state folder " + file + ": it is not a directory").c_str());
  }

  // Wine keeps no list set on a folder (it shows one made from the Unix
  // mode): there the folder is only seen to be taken whole.
  const std::string open = test::MakeScratchDirectory() + "\\state";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  const win::UniqueLocalMemory owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  ASSERT_TRUE(::CreateDirectoryW(win::ToWide(open).c_str(), &attributes));
  const std::wstring now = ListOf(win::ToWide(open));
  if (now != L"D:P(A;OICI;FA;;;WD)") {
    std::cout << "This system keeps no list set on a folder; it shows " << win::ToUtf8(now) << "\n";
    EXPECT_NO_THROW(PrepareStateDirectory(open));
    return;
  }
  try {
    PrepareStateDirectory(open);
    ADD_FAILURE() << "a folder everyone may write to was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Cannot use state folder " + open +
                                        ": others can write to it (Everyone)"));
  }
}

}  // namespace
}  // namespace varto
