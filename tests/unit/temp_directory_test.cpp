/*
 * Checks that the temporary directory exists, is not a link and stays the same between calls.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/path_helpers.hpp"
#include "common/path_separator.hpp"
#include "common/temp_directory.hpp"
#include "common/utf8_path.hpp"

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

}  // namespace
}  // namespace varto
