// The temporary directory's name taken by someone else under Windows: a
// fresh directory takes its place. Wine keeps neither an owner set on a
// directory nor the DACL read back as given, so a file stands for the
// squatter here and the rights are those of the code that makes it.
#include <windows.h>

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
#include "common/utf8_path.hpp"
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
    const std::string fresh = GetTempDirectory(note);
    const std::string freshPath = fresh.substr(0, fresh.size() - 1);
    EXPECT_THAT(fresh, StartsWith(usual + "-"));
    EXPECT_EQ(fresh.back(), '\\');
    const DWORD kind = ::GetFileAttributesW(win::ToWide(freshPath).c_str());
    ASSERT_NE(kind, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(kind & FILE_ATTRIBUTE_DIRECTORY, 0U);
    EXPECT_EQ(kind & FILE_ATTRIBUTE_REPARSE_POINT, 0U);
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
