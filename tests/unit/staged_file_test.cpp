/*
 * Writes, rewrites and reads a staged file through OpenStagedFile, and checks that reading a
 * missing one throws. The blocks matter: each handle goes out of scope before the file is opened
 * again.
 */
#include "common/files/staged_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/base/utf8_path.hpp"
#include "common/files/temp_directory.hpp"

namespace varto {
namespace {

TEST(OpenStagedFile, WritesAndReadsBackInTheTemporaryDirectory) {
  // The name is joined on directly, so GetTempDirectory has to end in a separator.
  const std::string path = GetTempDirectory() + "staged-test.xml";
  const std::string bytes = "a\r\nb\0c";
  {
    const UniqueFile file = OpenStagedFile(path, StagedAccess::Write);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  }
  {
    // Opening for writing again empties the file.
    const UniqueFile file = OpenStagedFile(path, StagedAccess::Write);
    // One byte, shorter than the first text, so anything left of that text would show in the read
    // below.
    ASSERT_EQ(std::fwrite("x", 1, 1, file.get()), 1U);
  }
  {
    const UniqueFile file = OpenStagedFile(path, StagedAccess::Read);
    char read[8] = {};
    // Asks for up to 8 bytes; getting exactly 1 proves that nothing follows the "x".
    EXPECT_EQ(std::fread(read, 1, sizeof read, file.get()), 1U);
    EXPECT_EQ(read[0], 'x');
  }
  std::filesystem::remove(Utf8Path(path));
}

TEST(OpenStagedFile, MissingFileCannotBeRead) {
  const std::string path = GetTempDirectory() + "staged-missing.xml";
  EXPECT_THROW(OpenStagedFile(path, StagedAccess::Read), std::runtime_error);
}

}  // namespace
}  // namespace varto
