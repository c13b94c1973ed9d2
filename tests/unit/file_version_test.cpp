/*
 * Checks that a program's version is cut to major and minor, and that whatever has no version
 * gives an empty text instead of an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/base/file_version.hpp"
#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

TEST(GetFileVersionStr, ReadsMajorAndMinorOfOurPrograms) {
  // The test program is stamped 10.0.5.3; the command beside it carries the
  // project's version.
  const std::string program = test::TestProgramPath();
  EXPECT_EQ(GetFileVersionStr(program), "10.0");
  EXPECT_EQ(GetFileVersionStr(ExtractFilePath(program) + FTPVARTO_COMMAND_NAME),
            FTPVARTO_VERSION_MAJOR_MINOR);
}

TEST(GetFileVersionStr, GivesEmptyTextWithoutAVersion) {
  const std::string directory = test::MakeScratchDirectory();
  const std::string plain = directory + kPathSeparator + "plain.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(Utf8Path(plain)) << "no version here\n";
  for (const std::string& path :
       {directory, plain, directory + kPathSeparator + "missing.exe", std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetFileVersionStr(path), "");
  }
}

}  // namespace
}  // namespace varto
