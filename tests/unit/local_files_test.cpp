/*
 * Runs the local file steps (create, sync, rename, move, copy, read) on real files and checks the
 * outcome with plain library reads. The cases keep apart two kinds of refusal: a taken name is an
 * ordinary result that leaves both files alone, while a missing source or directory throws an
 * error that begins with the paths concerned. Moves and copies go between two HeldDirectory
 * objects, which must be opened on existing directories first and are then given bare file names.
 * Cases that need a second file system are skipped where none can be reached.
 */
#include "common/files/local_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using namespace std::string_literals;
using test::AwkwardBytes;
using test::ErrorOf;
using test::Exists;
using test::LocalFilesAcrossVolumes;
using test::LocalFilesTest;
using test::ReadBytes;
using test::ReadJoined;
using test::WriteBytes;
using testing::StartsWith;

// ReadJoined reads pieces of kFilePieceSize until one comes up short. The longest case takes three
// reads, two full ones and one of 3 bytes; the empty file ends at the first read with 0.
TEST_F(LocalFilesTest, LoadWholeFileGivesEveryByteUntouched) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The s suffix keeps the bytes after the NUL, which a plain literal would lose. The 0x1A byte
  // ends a text-mode read on Windows, and the mixed line ends would be changed by one, so only a
  // binary open passes.
  const Case cases[] = {
      {"empty", ""},
      {"NUL and line ends", "a\0b\r\nc\nd\r\x1a\xff\n\r"s},
      {"longer than one piece", AwkwardBytes(2 * kFilePieceSize + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(std::string(c.name) + ".dat");
    WriteBytes(path, c.bytes);
    const std::string loaded = ReadJoined(path);
    EXPECT_EQ(loaded.size(), c.bytes.size());
    // Compared as a bool so that a mismatch does not print two strings of several pieces; the size
    // check above already shows a cut or doubled read.
    EXPECT_TRUE(loaded == c.bytes);
  }
}

// OpenFile is given only the bare name, so the full path in the message has to be joined from the
// folder that HeldDirectory holds.
TEST_F(LocalFilesTest, LoadWholeFileOfAMissingFileNamesIt) {
  const std::string path = PathOf("missing.dat");
  EXPECT_EQ(ErrorOf([&] { ReadJoined(path); }), "Cannot open file " + path);
}

// SyncFile must push out the stream's own buffer as well: the few bytes written here would
// otherwise still sit in it when the file is read back through a second stream.
TEST_F(LocalFilesTest, CreateNewFileOnAFreeNameAndSyncFileLeaveTheBytes) {
  const std::string path = PathOf("new.dat");
  const std::string bytes = "x\0y\r\nz\n"s;
  UniqueFile file = CreateNewFile(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  SyncFile(file.get(), path);
  // Still open: the bytes have left the stream's buffer.
  EXPECT_EQ(ReadBytes(path), bytes);
  // The handle is released first, so that UniqueFile does not close it a second time, and the
  // result of fclose can be checked.
  EXPECT_EQ(std::fclose(file.release()), 0);
  EXPECT_EQ(ReadBytes(path), bytes);
}

// A taken name gives an empty UniqueFile instead of an exception, and the existing file must not
// be truncated by the attempt.
TEST_F(LocalFilesTest, CreateNewFileOnATakenNameIsEmptyAndLeavesTheFile) {
  const std::string path = PathOf("taken.dat");
  WriteBytes(path, "already here\r\n");
  EXPECT_FALSE(CreateNewFile(path));
  EXPECT_EQ(ReadBytes(path), "already here\r\n");
}

// Here the name is not taken but cannot be created, so this throws. The length check makes sure a
// reason follows the prefix; its wording is left open because it depends on the system.
TEST_F(LocalFilesTest, CreateNewFileInAMissingDirectoryNamesThePath) {
  const std::string path = PathOf("missing") + kPathSeparator + "new.dat";
  const std::string prefix = "Cannot create file " + path + ": ";
  const std::string error = ErrorOf([&] { CreateNewFile(path); });
  EXPECT_THAT(error, StartsWith(prefix));
  EXPECT_GT(error.size(), prefix.size()) << "no reason";
  EXPECT_FALSE(Exists(path));
}

// The old content is longer than the new, so writing over it in place without cutting it off would
// leave a tail that the comparison finds.
TEST_F(LocalFilesTest, RenameOverFileTakesThePlaceOfTheOldFile) {
  const std::string from = PathOf("new.tmp");
  const std::string to = PathOf("target.dat");
  WriteBytes(from, "new\0bytes"s);
  WriteBytes(to, "old bytes, longer than the new ones");
  RenameOverFile(from, to);
  EXPECT_FALSE(Exists(from));
  EXPECT_EQ(ReadBytes(to), "new\0bytes"s);
}

// The target may not be removed before the rename is known to work, or a failed rename would lose
// the old file.
TEST_F(LocalFilesTest, RenameOverFileOfAMissingSourceNamesBothAndKeepsTheTarget) {
  const std::string from = PathOf("missing.tmp");
  const std::string to = PathOf("target.dat");
  WriteBytes(to, "old");
  EXPECT_THAT(ErrorOf([&] { RenameOverFile(from, to); }),
              StartsWith("Cannot rename file " + from + " to " + to + ": "));
  EXPECT_EQ(ReadBytes(to), "old");
}

// The fixed start of a failed move's message, with both full paths; the system's reason follows
// it.
std::string MoveError(const std::string& from, const std::string& to) {
  return "Cannot move file " + from + " to " + to + ": ";
}

// The target directory lies inside the scratch directory, so source and target share a file system
// and a rename is enough. The other case, a target on another volume, has its own test.
TEST_F(LocalFilesTest, MoveNoReplaceMovesOnlyToAFreeName) {
  enum class Outcome { Moved, NameTaken, Throws };
  struct Case {
    const char* name;
    bool sourceThere;
    const char* target;
    bool targetTaken;
    Outcome outcome;
  };
  const Case cases[] = {
      {"free name", true, "moved.dat", false, Outcome::Moved},
      {"taken name", true, "taken.dat", true, Outcome::NameTaken},
      {"missing source", false, "never.dat", false, Outcome::Throws},
  };
  const std::string bytes = AwkwardBytes(70'000);
  const std::string takenBytes = "already here\r\n";
  const std::string into = PathOf("into");
  // Must come before the second Open, which needs the directory to exist.
  std::filesystem::create_directories(Utf8Path(into));
  const HeldDirectory here = HeldDirectory::Open(directory_);
  const HeldDirectory there = HeldDirectory::Open(into);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".src";
    const std::string from = PathOf(name);
    // Used to check the result and the message; the move itself gets only the two held directories
    // and the bare names.
    const std::string to = into + kPathSeparator + c.target;
    // For the missing source nothing is written on either side, so a target that exists afterwards
    // could only come from the failed move.
    if (c.sourceThere) WriteBytes(from, bytes);
    if (c.targetTaken) WriteBytes(to, takenBytes);
    switch (c.outcome) {
      case Outcome::Moved:
        EXPECT_EQ(here.MoveNoReplace(name, there, c.target), MoveResult::Moved);
        EXPECT_FALSE(Exists(from));
        EXPECT_TRUE(ReadBytes(to) == bytes);
        break;
      case Outcome::NameTaken:
        EXPECT_EQ(here.MoveNoReplace(name, there, c.target), MoveResult::NameTaken);
        // After a refusal the source must still be whole, so that the caller can try another name
        // without loss.
        EXPECT_TRUE(ReadBytes(from) == bytes);
        EXPECT_EQ(ReadBytes(to), takenBytes);
        break;
      case Outcome::Throws:
        EXPECT_THAT(ErrorOf([&] { here.MoveNoReplace(name, there, c.target); }),
                    StartsWith(MoveError(from, to)));
        EXPECT_FALSE(Exists(to));
        break;
    }
  }
}

// OtherVolume means that nothing was done: the source stays and no target appears. The caller then
// has to copy the file itself, for which CopyToNew is tested below.
TEST_F(LocalFilesAcrossVolumes, MoveNoReplaceLeavesAMoveToAnotherVolumeToTheCaller) {
  WriteBytes(PathOf("archived.dat"), "new");
  WriteBytes(OtherPathOf("taken.dat"), "already archived");
  const HeldDirectory here = HeldDirectory::Open(directory_);
  const HeldDirectory other = HeldDirectory::Open(other_);
  EXPECT_EQ(here.MoveNoReplace("archived.dat", other, "archived.dat"), MoveResult::OtherVolume);
  // Whether the name is taken there is told only by the copy.
  EXPECT_NE(here.MoveNoReplace("archived.dat", other, "taken.dat"), MoveResult::Moved);
  EXPECT_EQ(ReadBytes(PathOf("archived.dat")), "new");
  EXPECT_FALSE(Exists(OtherPathOf("archived.dat")));
  EXPECT_EQ(ReadBytes(OtherPathOf("taken.dat")), "already archived");
}

// Three full pieces and 17 bytes make the copy loop run past its first piece and end on a short
// one.
TEST_F(LocalFilesAcrossVolumes, CopyToNewCopiesBytesAndTimeOnlyToAFreeName) {
  const std::string from = PathOf("archived.dat");
  const std::string bytes = AwkwardBytes((3 * kFilePieceSize) + 17);
  WriteBytes(from, bytes);
  const auto modified = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  // Set after the content is written, since writing would move the time to now. With 50 hours
  // between them, a copy that merely gets the current time cannot pass.
  std::filesystem::last_write_time(Utf8Path(from), modified);
  const HeldDirectory here = HeldDirectory::Open(directory_);
  const HeldDirectory other = HeldDirectory::Open(other_);

  EXPECT_TRUE(here.CopyToNew("archived.dat", other, "archived.dat"));
  const std::string to = OtherPathOf("archived.dat");
  EXPECT_TRUE(ReadBytes(to) == bytes);
  // CopyToNew leaves the source in place; removing it after a move by copy is up to the caller.
  EXPECT_TRUE(ReadBytes(from) == bytes);
  const auto copied = std::filesystem::last_write_time(Utf8Path(to));
  // The tolerance of under two seconds allows for file systems that store times more coarsely than
  // the source does.
  EXPECT_LT(std::chrono::abs(copied - modified), std::chrono::seconds(2));

  WriteBytes(OtherPathOf("taken.dat"), "already archived");
  // As with CreateNewFile, a taken name is reported by the return value and the file there keeps
  // its bytes.
  EXPECT_FALSE(here.CopyToNew("archived.dat", other, "taken.dat"));
  EXPECT_EQ(ReadBytes(OtherPathOf("taken.dat")), "already archived");

  EXPECT_THAT(ErrorOf([&] { here.CopyToNew("missing.dat", other, "nowhere.dat"); }),
              StartsWith("Cannot copy file " + PathOf("missing.dat") + " to " +
                         OtherPathOf("nowhere.dat") + ": "));
  // A copy that fails for want of a source must not leave an empty target behind, which would make
  // the name look taken next time.
  EXPECT_FALSE(Exists(OtherPathOf("nowhere.dat")));
}

// A newly written file with no attributes set must give false, or ordinary files would be taken
// for hidden ones.
TEST_F(LocalFilesTest, AnOrdinaryFileIsNeitherHiddenNorSystem) {
  const std::string path = PathOf("visible.txt");
  WriteBytes(path, "seen");
  EXPECT_FALSE(IsHiddenOrSystem(path));
}

}  // namespace
}  // namespace varto
