#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/temp_directory.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::HasSubstr;

class TempDirectoryTest : public testing::Test {
 protected:
  void SetUp() override { test::SetEnvironmentValue("TMPDIR", base_); }
  void TearDown() override { unsetenv("TMPDIR"); }

  std::string Ours() const { return base_ + "/ftpvarto-" + std::to_string(geteuid()); }

  std::string base_ = test::MakeScratchDirectory();
};

TEST_F(TempDirectoryTest, IsCreatedForTheOwnerAlone) {
  EXPECT_EQ(GetTempDirectory(), Ours() + "/");
  struct stat info {};
  ASSERT_EQ(lstat(Ours().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST_F(TempDirectoryTest, OpenModeOfOurOwnDirectoryIsClosed) {
  ASSERT_EQ(mkdir(Ours().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Ours().c_str(), 0777), 0);
  GetTempDirectory();
  struct stat info {};
  ASSERT_EQ(lstat(Ours().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST_F(TempDirectoryTest, PlantedLinkOrForeignDirectoryIsRefused) {
  const std::string elsewhere = test::MakeScratchDirectory();
  ASSERT_EQ(symlink(elsewhere.c_str(), Ours().c_str()), 0);
  try {
    GetTempDirectory();
    FAIL() << "a link was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("not a directory"));
  }
  ASSERT_EQ(unlink(Ours().c_str()), 0);
  ASSERT_EQ(mkdir(Ours().c_str(), 0700), 0);
  ASSERT_EQ(chown(Ours().c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0);
  try {
    GetTempDirectory();
    FAIL() << "another user's directory was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("another user"));
  }
}

}  // namespace
}  // namespace varto
