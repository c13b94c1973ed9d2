// Moves into an archive on another volume, where the file is copied.
#include "common/files/archive_move.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/local_files.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using test::AwkwardBytes;
using test::Exists;
using test::LocalFilesAcrossVolumes;
using test::ReadBytes;
using test::WriteBytes;
using testing::UnorderedElementsAreArray;

// Bare file names in whatever order the directory iterator gives them, so the caller has to
// compare them without regard to order.
std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(directory))) {
    names.push_back(Utf8Text(entry.path().filename()));
  }
  return names;
}

// Only a copy of this very file, bytes and time, stands for it: a run killed
// after it placed the copy left the source behind.
TEST_F(LocalFilesAcrossVolumes, AnArchivedCopyOfTheSameFileTakesTheSourcesPlace) {
  enum class Before { Nothing, CopyOfTheSource, SameBytesOtherTime, OtherBytes };
  // archivedAs is the name the move must report, and archive is every name the directory must hold
  // afterwards.
  struct Case {
    const char* name;
    Before before;
    std::string archivedAs;
    std::vector<std::string> archive;
  };
  const Case cases[] = {
      {"empty archive", Before::Nothing, "a.xml", {"a.xml"}},
      {"copy left by a killed move", Before::CopyOfTheSource, "a.xml", {"a.xml"}},
      {"same bytes at another time",
       Before::SameBytesOtherTime,
       "a (1).xml",
       {"a.xml", "a (1).xml"}},
      {"another file", Before::OtherBytes, "a (1).xml", {"a.xml", "a (1).xml"}},
  };
  // Three bytes over kFilePieceSize, so the content is not a whole number of such pieces.
  const std::string bytes = AwkwardBytes(kFilePieceSize + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an archive directory of its own, so an "a.xml" from an earlier round cannot
    // force a number onto the next. The source is written again each round because the move takes
    // it away.
    const std::string archive = OtherPathOf(std::string(c.name));
    std::filesystem::create_directory(Utf8Path(archive));
    const std::string source = PathOf("a.xml");
    WriteBytes(source, bytes);
    const std::string earlier = archive + kPathSeparator + "a.xml";
    switch (c.before) {
      case Before::Nothing:
        break;
      case Before::CopyOfTheSource:
        // Made with CopyToNew and not WriteBytes, because a freshly written file would carry its
        // own time and no longer count as a copy of the source.
        ASSERT_TRUE(HeldDirectory::Open(directory_)
                        .CopyToNew("a.xml", HeldDirectory::Open(archive), "a.xml"));
        break;
      case Before::SameBytesOtherTime:
        WriteBytes(earlier, bytes);
        // The bytes stay equal and only the time is an hour older, so time alone must lead to "a
        // (1).xml".
        std::filesystem::last_write_time(
            Utf8Path(earlier),
            std::filesystem::last_write_time(Utf8Path(source)) - std::chrono::hours(1));
        break;
      case Before::OtherBytes:
        // Dropping the first byte and adding one keeps the length, so "abc" would become "bc!":
        // size alone cannot tell this file from the source.
        WriteBytes(earlier, bytes.substr(1) + "!");
        break;
    }
    EXPECT_EQ(
        MoveIntoArchive(HeldDirectory::Open(directory_), "a.xml", HeldDirectory::Open(archive)),
        archive + kPathSeparator + c.archivedAs);
    EXPECT_FALSE(Exists(source));
    // Compared inside EXPECT_TRUE so that a failure does not print the whole content.
    EXPECT_TRUE(ReadBytes(archive + kPathSeparator + c.archivedAs) == bytes);
    EXPECT_THAT(NamesIn(archive), UnorderedElementsAreArray(c.archive));
  }
}

}  // namespace
}  // namespace varto
