// The rights of the state folder and of what it gets: owner-only when made,
// and one that others can write to decides nothing.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/integration/trust_fixture.hpp"

namespace varto {
namespace {

using testing::HasSubstr;

class StateFolderRightsServersTest : public test::TrustFixture {
 protected:
  mode_t Mode(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
};

// Made owner-only, as the key files.
TEST_F(StateFolderRightsServersTest, FolderAndKnownServersAreMadeOwnerOnly) {
  ASSERT_EQ(Connect(Port(FTPVARTO_TEST_SERVER)), "");
  EXPECT_EQ(Mode(stateDir_), 0700U);
  EXPECT_EQ(Mode(KnownServersPath()), 0600U);
}

TEST_F(StateFolderRightsServersTest, FolderOthersCanWriteIsRefused) {
  std::filesystem::create_directories(stateDir_);
  chmod(stateDir_.c_str(), 0777);
  EXPECT_THAT(Connect(Port(FTPVARTO_TEST_SERVER)),
              HasSubstr("Cannot use state folder " + stateDir_ + ": others can write to it"));
  EXPECT_FALSE(std::filesystem::exists(KnownServersPath()));
}

}  // namespace
}  // namespace varto
