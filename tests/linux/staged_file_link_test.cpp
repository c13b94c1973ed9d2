/*
 * Checks that OpenStagedFile throws on a symbolic link for writing and for reading alike, and that
 * the file behind the link keeps its text.
 */
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/files/staged_file.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

TEST(OpenStagedFile, PlantedLinkIsRefusedAndItsTargetUntouched) {
  const std::string target = test::MakeScratchDirectory() + "/victim.txt";
  std::ofstream(target) << "keep me\n";
  const std::string path = GetTempDirectory() + "planted.xml";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  for (const StagedAccess access : {StagedAccess::Write, StagedAccess::Read}) {
    try {
      OpenStagedFile(path, access);
      // Reached only if the open did not throw; the failure is recorded and the loop goes on.
      ADD_FAILURE() << "a link was followed";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("it is a link"));
    }
  }
  // Removes the link itself, not the file it points to.
  unlink(path.c_str());
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me\n");
}

}  // namespace
}  // namespace varto
