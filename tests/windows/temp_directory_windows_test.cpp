// The temporary directory's name taken by someone else under Windows: a
// fresh directory with a protected DACL for our account alone takes its place.
#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_directory.hpp"
#include "common/temp_directory_parts.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

// TMP and TEMP point at a scratch directory while a case runs.
class TempDirectoryWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t value[MAX_PATH + 1] = {};
      saved_.emplace_back(name, ::GetEnvironmentVariableW(name, value, MAX_PATH + 1) != 0
                                    ? std::optional<std::wstring>(value)
                                    : std::nullopt);
    }
    base_ = test::MakeScratchDirectory();
    test::SetEnvironmentValue("TMP", base_);
    test::SetEnvironmentValue("TEMP", base_);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
  }

  std::string base_;
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// The owner and the DACL's control flags and entries of a directory.
struct Security {
  std::wstring owner;
  bool protectedDacl = false;
  std::vector<std::wstring> allowed;  // the SIDs of the allowing entries
};

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return {};
  const win::UniqueLocalMemory owner(text);
  return text;
}

Security SecurityOf(const std::string& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  Security security;
  if (::GetNamedSecurityInfoW(win::ToWide(path).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the security of " << path;
    return security;
  }
  const win::UniqueLocalMemory descriptorOwner(descriptor);
  security.owner = SidText(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  security.protectedDacl = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (::GetAce(dacl, index, &ace) &&
        static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      security.allowed.push_back(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    }
  }
  return security;
}

// A directory that another account, BUILTIN\Users, owns.
void MakeForeignDirectory(const std::string& path) {
  ASSERT_TRUE(::CreateDirectoryW(win::ToWide(path).c_str(), nullptr));
  PSID users = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-545", &users));
  const win::UniqueLocalMemory usersOwner(users);
  std::wstring wide = win::ToWide(path);
  ASSERT_EQ(::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users,
                                    nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SecurityOf(path).owner, L"S-1-5-32-545") << "the owner did not stay set";
}

TEST_F(TempDirectoryWindowsTest, ATakenNameGivesAFreshPrivateDirectory) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> squat;
    const char* why;
  };
  const Case cases[] = {
      {"File", [](const std::string& path) { std::ofstream(win::ToWide(path)) << "mine"; },
       "it is not a directory"},
      {"AnotherAccountsDirectory", MakeForeignDirectory, "it belongs to another account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base_ = test::MakeScratchDirectory();
    test::SetEnvironmentValue("TMP", base_);
    test::SetEnvironmentValue("TEMP", base_);
    const std::string usual = UsualTempDirectory();
    ASSERT_EQ(usual, base_ + "\\FTPVarto");
    c.squat(usual);

    std::vector<std::string> notes;
    const auto note = [&](const std::string& text) { notes.push_back(text); };
    const std::string fresh = GetTempDirectory(note);
    const std::string freshPath = fresh.substr(0, fresh.size() - 1);
    EXPECT_THAT(fresh, StartsWith(usual + "-"));
    EXPECT_EQ(fresh.back(), '\\');
    const DWORD kind = ::GetFileAttributesW(win::ToWide(freshPath).c_str());
    ASSERT_NE(kind, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(kind & FILE_ATTRIBUTE_DIRECTORY, 0U);
    EXPECT_EQ(kind & FILE_ATTRIBUTE_REPARSE_POINT, 0U);
    const Security security = SecurityOf(freshPath);
    EXPECT_TRUE(security.protectedDacl);
    EXPECT_EQ(security.allowed.size(), 1U);
    EXPECT_THAT(notes, ElementsAre("Temporary directory " + usual + " cannot be used (" + c.why +
                                   "), using " + freshPath + " instead"));
    // The same one for the rest of the process, told no more.
    EXPECT_EQ(GetTempDirectory(note), fresh);
    EXPECT_EQ(notes.size(), 1U);
  }
  // Our own directory is still taken as it is.
  base_ = test::MakeScratchDirectory();
  test::SetEnvironmentValue("TMP", base_);
  test::SetEnvironmentValue("TEMP", base_);
  EXPECT_EQ(GetTempDirectory(), base_ + "\\FTPVarto\\");
}

}  // namespace
}  // namespace varto
