// The temporary directory's name taken by someone else under Windows: a
// fresh directory takes its place. Wine keeps neither an owner set on a
// directory nor the DACL read back as given, so a file stands for the
// squatter here and the rights are those of the code that makes it.
#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/utf8_path.hpp"
#include "common/files/local_files.hpp"
#include "common/files/temp_directory.hpp"
#include "common/files/temp_directory_parts.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"
#include "tests/windows/access_lists.hpp"

namespace varto {
namespace {

using test::ListOf;

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

std::string OwnId() { return std::to_string(::GetCurrentProcessId()); }

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(win::ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(Utf8Path(path).parent_path());
  std::ofstream(Utf8Path(path)) << text;
}

// The test program started suspended: a process that runs, doing nothing,
// until the test ends it.
class LiveChild {
 public:
  LiveChild() {
    std::wstring command = L"\"" + win::ToWide(test::TestProgramPath()) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &started)) {
      return;
    }
    process_.Reset(started.hProcess);
    thread_.Reset(started.hThread);
    id_ = started.dwProcessId;
  }
  ~LiveChild() { End(); }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  [[nodiscard]] bool Started() const { return process_.Valid(); }
  [[nodiscard]] std::string Id() const { return std::to_string(id_); }

  // Ends it and lets go of it: no process has its id then.
  void End() {
    if (!process_) return;
    ::TerminateProcess(process_.Get(), 1);
    ::WaitForSingleObject(process_.Get(), INFINITE);
    thread_.Reset();
    process_.Reset();
  }

 private:
  win::UniqueKernelObject process_;
  win::UniqueKernelObject thread_;
  DWORD id_ = 0;
};

std::string EndedProcessId() {
  LiveChild child;
  EXPECT_TRUE(child.Started()) << "error " << ::GetLastError();
  child.End();
  return child.Id();
}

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

TEST_F(TempDirectoryWindowsTest, ATakenNameGivesAFreshPrivateDirectory) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> squat;
    const char* why;
  };
  const Case cases[] = {
      {"File", [](const std::string& path) { std::ofstream(Utf8Path(path)) << "mine"; },
       "it is not a directory"},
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
    // The process's directory lives in the fresh one.
    const std::string fresh = GetTempDirectory(note);
    const std::string freshPath = fresh.substr(0, fresh.size() - OwnId().size() - 2);
    EXPECT_THAT(fresh, StartsWith(usual + "-"));
    EXPECT_THAT(fresh, EndsWith("\\" + OwnId() + "\\"));
    for (const std::string& path : {freshPath, fresh}) {
      const DWORD kind = ::GetFileAttributesW(win::ToWide(path).c_str());
      ASSERT_NE(kind, INVALID_FILE_ATTRIBUTES);
      EXPECT_NE(kind & FILE_ATTRIBUTE_DIRECTORY, 0U);
      EXPECT_EQ(kind & FILE_ATTRIBUTE_REPARSE_POINT, 0U);
    }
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
  EXPECT_EQ(GetTempDirectory(), base_ + "\\FTPVarto\\" + OwnId() + "\\");
}

// Which lists of our own directory are replaced: any right for anyone but
// SYSTEM, Administrators and the process's account. Wine keeps no list set
// on a directory, so the decision is read from SDDL here.
TEST(TempDirectoryRights, AListThatLetsOthersInIsNamed) {
  struct Case {
    const wchar_t* sddl;
    const char* others;
  };
  for (const Case& c : {
           Case{L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", ""},
           Case{L"D:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)", ""},   // for the children only
           Case{L"D:(A;OICI;0x100000;;;BU)", "BUILTIN\\Users"},  // SYNCHRONIZE alone
           Case{L"D:(A;;FR;;;WD)(A;;GR;;;AU)", "Everyone, NT AUTHORITY\\Authenticated Users"},
           Case{L"D:(D;;FA;;;BU)", ""},  // a denial lets nobody in
           Case{L"", "Everyone (no access list)"},
       }) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    const win::UniqueLocalMemory owned(descriptor);
    SCOPED_TRACE(win::ToUtf8(c.sddl));
    EXPECT_EQ(win::OtherAccess(descriptor, win::kAnyRight), c.others);
  }
}

// Makes a directory with the list given as SDDL.
void MakeDirectory(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  const win::UniqueLocalMemory owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  ASSERT_TRUE(::CreateDirectoryW(path.c_str(), &attributes)) << ::GetLastError();
}

// Our own directory whose list lets Users and Everyone in is kept, with the
// private list put in its place. Wine makes a directory's list from its Unix
// mode whatever was set (Everyone may read), so there only the outcome is
// seen: the directory is taken and no fresh one made.
TEST_F(TempDirectoryWindowsTest, OurDirectoryThatLetsOthersInGetsThePrivateList) {
  const std::wstring probe = win::ToWide(base_) + L"\\probe";
  MakeDirectory(probe, L"D:P(A;OICI;FA;;;SY)");
  const bool listsKept = ListOf(probe) == L"D:P(A;OICI;FA;;;SY)";
  const std::wstring usual = win::ToWide(UsualTempDirectory());
  MakeDirectory(usual, L"D:(A;OICI;FA;;;BU)(A;OICI;FA;;;WD)");

  EXPECT_EQ(ClaimPrivateDirectory(win::ToUtf8(usual)), "");
  if (listsKept) {
    PSECURITY_DESCRIPTOR now = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(usual.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, nullptr, nullptr, &now),
              static_cast<DWORD>(ERROR_SUCCESS));
    const win::UniqueLocalMemory nowOwner(now);
    EXPECT_EQ(win::OtherAccess(now, win::kAnyRight), "") << win::ToUtf8(ListOf(usual));
  } else {
    std::cout << "This system keeps no list set on a directory; it shows "
              << win::ToUtf8(ListOf(usual)) << "\n";
  }
  std::vector<std::string> notes;
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }),
            win::ToUtf8(usual) + "\\" + OwnId() + "\\");
  EXPECT_TRUE(notes.empty()) << notes.front();
}

TEST_F(TempDirectoryWindowsTest, ProcessIsAliveTellsARunningProcessFromAnEndedOne) {
  const LiveChild child;
  ASSERT_TRUE(child.Started()) << "error " << ::GetLastError();
  EXPECT_EQ(CurrentProcessId(), ::GetCurrentProcessId());
  EXPECT_TRUE(ProcessIsAlive(CurrentProcessId()));
  EXPECT_TRUE(ProcessIsAlive(static_cast<std::uint32_t>(std::stoul(child.Id()))));
  EXPECT_FALSE(ProcessIsAlive(static_cast<std::uint32_t>(std::stoul(EndedProcessId()))));
  EXPECT_FALSE(ProcessIsAlive(0));
}

// What an ended process left goes at the first use in the next one; a
// running process keeps its folder; other names stay.
TEST_F(TempDirectoryWindowsTest, FoldersOfEndedProcessesGoThoseOfLiveOnesStay) {
  const std::string ours = base_ + "\\FTPVarto";
  const LiveChild live;
  ASSERT_TRUE(live.Started()) << "error " << ::GetLastError();
  const std::string ended = EndedProcessId();
  WriteFile(ours + "\\" + live.Id() + "\\staged.xml", "live");
  WriteFile(ours + "\\" + ended + "\\staged.xml", "ended");
  WriteFile(ours + "\\" + ended + "\\inner\\deep.txt", "ended");
  WriteFile(ours + "\\" + OwnId() + "\\old.xml", "a process that had our id");
  WriteFile(ours + "\\orders\\kept.xml", "not a process");

  std::vector<std::string> notes;
  EXPECT_EQ(GetTempDirectory([&](const std::string& text) { notes.push_back(text); }),
            ours + "\\" + OwnId() + "\\");
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_FALSE(Exists(ours + "\\" + ended));
  EXPECT_TRUE(Exists(ours + "\\" + live.Id() + "\\staged.xml"));
  EXPECT_FALSE(Exists(ours + "\\" + OwnId() + "\\old.xml"));
  EXPECT_TRUE(Exists(ours + "\\orders\\kept.xml"));
}

// A directory link where an ended process's folder was goes as a link. Wine
// 8 makes such a link but shows no reparse point for it: only real Windows
// runs this case.
TEST_F(TempDirectoryWindowsTest, ALinkInPlaceOfAnEndedFolderIsRemovedNotFollowed) {
  const std::string ours = base_ + "\\FTPVarto";
  ASSERT_TRUE(std::filesystem::create_directories(Utf8Path(ours)));
  const std::string victim = test::MakeScratchDirectory();
  WriteFile(victim + "\\keep.xml", "keep me");
  const std::string link = ours + "\\" + EndedProcessId();
  if (!::CreateSymbolicLinkW(win::ToWide(link).c_str(), win::ToWide(victim).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no symbolic link here: error " << ::GetLastError();
  }
  if (!IsLink(link)) GTEST_SKIP() << "the link is no reparse point here";
  GetTempDirectory();
  EXPECT_FALSE(Exists(link));
  EXPECT_TRUE(Exists(victim + "\\keep.xml"));
}

}  // namespace
}  // namespace varto
