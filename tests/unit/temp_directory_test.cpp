#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/temp_directory.hpp"
#include "common/files/temp_directory_parts.hpp"

namespace varto {
namespace {

TEST(GetTempDirectory, IsAPrivateDirectoryEndingInTheSeparator) {
  const std::string first = GetTempDirectory();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), kPathSeparator);
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(first)));
  // With the trailing separator the path would be followed through a link to its target, and the
  // link would go unseen.
  EXPECT_FALSE(std::filesystem::is_symlink(Utf8Path(StripTrailingBackslash(first))));
  // Found again, not made anew.
  EXPECT_EQ(GetTempDirectory(), first);
}

// Named by the process inside the private directory: another process of
// ours stages its copies elsewhere.
TEST(GetTempDirectory, IsTheProcessesOwnInsideThePrivateOne) {
  const std::string own = StripTrailingBackslash(GetTempDirectory());
  EXPECT_EQ(GetLastPathElement(own), std::to_string(CurrentProcessId()));
  EXPECT_EQ(StripTrailingBackslash(ExtractFilePath(own)), UsualTempDirectory());
  EXPECT_TRUE(ProcessIsAlive(CurrentProcessId()));
}

}  // namespace
}  // namespace varto
