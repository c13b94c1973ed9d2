/*
 * Checks the local file functions where Linux decides the result: hidden names, files refused for
 * reading or logging, the permissions of new files, and copies from one held directory to another.
 * The tests build real files, links and FIFOs in the fixture's directories, then compare complete
 * error texts. After a refusal they also look at the files around it, since a correct message
 * alone would not show that nothing was written or created.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/files/local_files.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using test::ErrorOf;
using test::Exists;
using test::LocalFilesAcrossVolumes;
using test::ReadBytes;
using test::ReadJoined;
using test::WriteBytes;

class LocalFilesOnLinux : public test::LocalFilesTest {};

// Takes the wording from the library, so the expected messages need not spell out the system's
// error texts.
std::string ErrorText(int code) { return std::error_code(code, std::generic_category()).message(); }

TEST_F(LocalFilesOnLinux, ANameThatBeginsWithADotIsHidden) {
  ASSERT_TRUE(std::filesystem::create_directory(directory_ + "/.config"));
  for (const char* name : {"/.hidden", "/.config/visible", "/visible.dat", "/name.with.dots"}) {
    WriteBytes(directory_ + name, "x");
  }
  struct Case {
    std::string path;
    bool hidden;
  };
  // Only the last component counts: a visible file inside .config is not hidden, and a trailing
  // slash does not change the answer for the folder itself. The two relative names are never
  // created here, so they are judged by name.
  const Case cases[] = {
      {directory_ + "/.hidden", true},
      {directory_ + "/.config", true},
      {directory_ + "/.config/", true},
      {directory_ + "/.config/visible", false},
      {directory_ + "/visible.dat", false},
      {directory_ + "/name.with.dots", false},
      {".profile", true},
      {"plain", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHiddenOrSystem(c.path), c.hidden) << c.path;
  }
}

// The kernel tells a writer that holds the file open, whatever locks it
// takes or not; once it has closed the file, it reads.
TEST_F(LocalFilesOnLinux, AFileHeldOpenForWritingIsRefusedUntilItsWriterClosesIt) {
  const std::string path = PathOf("busy.dat");
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "first part", 10), 10);
  EXPECT_EQ(ErrorOf([&] { ReadJoined(path); }), "Cannot open file " + path +
                                                    ": it is open for writing elsewhere (" +
                                                    ErrorText(EAGAIN) + ")");
  // A reader beside us is no writer.
  const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // From here the reader is the only other descriptor on the file. The read that follows succeeds
  // beside it, so the earlier refusal was due to the writer and not to the file being open at all.
  close(writer);
  EXPECT_EQ(ReadJoined(path), "first part");
  close(reader);
}

// Another account may plant any of these under a name the service reads or
// appends to; none is opened through, and a FIFO does not hold up the open.
TEST_F(LocalFilesOnLinux, ALinkOrAnythingButASingleRegularFileIsRefused) {
  const std::string victim = PathOf("victim.dat");
  WriteBytes(victim, "keep me\n");
  ASSERT_EQ(symlink(victim.c_str(), PathOf("link.dat").c_str()), 0);
  ASSERT_EQ(symlink(PathOf("nowhere.dat").c_str(), PathOf("dangling.dat").c_str()), 0);
  ASSERT_EQ(link(victim.c_str(), PathOf("hard.dat").c_str()), 0);
  ASSERT_EQ(mkfifo(PathOf("fifo.dat").c_str(), 0600), 0);
  std::filesystem::create_directory(PathOf("folder.dat"));
  struct Case {
    const char* name;
    std::string reason;
  };
  // Both symbolic links give the same reason, whether or not the target exists, because the link
  // itself is judged. The link count belongs to the file and not to a name: hard.dat is a regular
  // file, but shares its inode with victim.dat and so has 2 links.
  const Case cases[] = {
      {"link.dat", ": it is a link"},
      {"dangling.dat", ": it is a link"},
      {"hard.dat", ": it has 2 links"},
      {"fifo.dat", ": it is not a regular file"},
      {"folder.dat", ": it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cannotOpen = "Cannot open file " + PathOf(c.name);
    EXPECT_EQ(ErrorOf([&] { ReadJoined(PathOf(c.name)); }), cannotOpen + c.reason);
    EXPECT_EQ(ErrorOf([&] { OpenLogFile(PathOf(c.name)); }), cannotOpen + c.reason);
  }
  EXPECT_EQ(ReadBytes(victim), "keep me\n");
  // An open that creates files and follows links would have made the missing target of
  // dangling.dat.
  EXPECT_FALSE(Exists(PathOf("nowhere.dat")));
}

// What OpenLogFile found at the name: a refusal only for what another
// account may have planted, never for a folder that is missing or no folder.
std::string LogFileOutcome(const std::string& path) {
  try {
    // The returned file is dropped at once, so a log that opens is closed again before the outcome
    // is compared.
    OpenLogFile(path);
  } catch (const RefusedFile& refused) {
    return std::string("refused: ") + refused.what();
  } catch (const std::runtime_error& error) {
    return std::string("failed: ") + error.what();
  }
  return "opened";
}

TEST_F(LocalFilesOnLinux, OnlyAPlantedLogNameIsARefusal) {
  const std::string victim = PathOf("victim.dat");
  WriteBytes(victim, "keep me\n");
  ASSERT_EQ(symlink(victim.c_str(), PathOf("link.log").c_str()), 0);
  ASSERT_EQ(link(victim.c_str(), PathOf("hard.log").c_str()), 0);
  WriteBytes(PathOf("theirs.log"), "theirs\n");
  // Giving a file to another user takes root's privilege; without it the test stops here.
  ASSERT_EQ(chown(PathOf("theirs.log").c_str(), 65534, 65534), 0);
  WriteBytes(PathOf("mine.log"), "mine\n");
  WriteBytes(PathOf("plain.dat"), "");
  ASSERT_EQ(symlink(PathOf("gone").c_str(), PathOf("gone-folder").c_str()), 0);
  struct Case {
    std::string path;
    std::string outcome;
  };
  // The refusals concern the log's own name. In gone-folder/new.log the link stands in the
  // folder's place and leads nowhere, so it fails just as the missing folder does. With plain.dat
  // in the folder's place the message says open instead of create.
  const Case cases[] = {
      {PathOf("link.log"), "refused: Cannot open file " + PathOf("link.log") + ": it is a link"},
      {PathOf("hard.log"), "refused: Cannot open file " + PathOf("hard.log") + ": it has 2 links"},
      {PathOf("theirs.log"),
       "refused: Cannot open file " + PathOf("theirs.log") + ": it belongs to another user"},
      {PathOf("mine.log"), "opened"},
      {PathOf("missing/new.log"), "failed: Cannot create file " + PathOf("missing/new.log")},
      {PathOf("gone-folder/new.log"),
       "failed: Cannot create file " + PathOf("gone-folder/new.log")},
      {PathOf("plain.dat/new.log"), "failed: Cannot open file " + PathOf("plain.dat/new.log")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogFileOutcome(c.path), c.outcome);
  }
  EXPECT_EQ(ReadBytes(victim), "keep me\n");
  EXPECT_EQ(ReadBytes(PathOf("theirs.log")), "theirs\n");
  EXPECT_FALSE(Exists(PathOf("gone")));
}

TEST_F(LocalFilesOnLinux, ALogFileIsCreatedForOwnerAndGroupAndAppendedTo) {
  // With a umask of 0 nothing is masked out, so the 0640 checked below is exactly what OpenLogFile
  // asked for.
  const mode_t previous = umask(0);
  const std::string path = PathOf("new.log");
  for (const char* line : {"first\r\n", "second\r\n"}) {
    // Closed at the end of each pass, which flushes the line. The second pass therefore finds an
    // existing file and must append to it, not truncate it.
    const UniqueFile file = OpenLogFile(path);
    EXPECT_GE(std::fputs(line, file.get()), 0);
  }
  umask(previous);
  EXPECT_EQ(ReadBytes(path), "first\r\nsecond\r\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777U, 0640U);
}

TEST_F(LocalFilesOnLinux, SyncFileReportsAFullDisk) {
  // Every write to this device fails with ENOSPC, which stands in for a full disk.
  const UniqueFile full(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(full) << "no /dev/full";
  // The five bytes only reach the stdio buffer, so this succeeds. The error appears when SyncFile
  // flushes them, and a caller that checked fwrite alone would miss it.
  ASSERT_EQ(std::fwrite("bytes", 1, 5, full.get()), 5U);
  EXPECT_EQ(ErrorOf([&] { SyncFile(full.get(), "/dev/full"); }),
            "Cannot write file /dev/full: " + ErrorText(ENOSPC));
}

TEST_F(LocalFilesOnLinux, CreateNewFileTakesALinkForATakenName) {
  const std::string victim = PathOf("victim.dat");
  WriteBytes(victim, "keep me");
  const std::string link = PathOf("link.dat");
  const std::string dangling = PathOf("dangling.dat");
  const std::string nowhere = PathOf("nowhere.dat");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(nowhere.c_str(), dangling.c_str()), 0);
  // A taken name gives an empty result and not an exception. A link counts as taken even if its
  // target is missing.
  EXPECT_FALSE(CreateNewFile(link));
  EXPECT_FALSE(CreateNewFile(dangling));
  EXPECT_EQ(ReadBytes(victim), "keep me");
  EXPECT_FALSE(Exists(nowhere));
}

TEST_F(LocalFilesOnLinux, CreateNewFileLeavesTheAccessToTheUmask) {
  // 0666 without the bits of 027 is 0640, the mode expected below.
  const mode_t previous = umask(027);
  const std::string path = PathOf("new.dat");
  // The result is kept in a variable so that the umask, which is shared by the whole process, is
  // restored before an ASSERT can leave the test.
  const bool created = static_cast<bool>(CreateNewFile(path));
  umask(previous);
  ASSERT_TRUE(created);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777U, 0640U);
}

// The archive copy is root's: it must not open to others what the source
// kept from them, whatever the umask.
TEST_F(LocalFilesAcrossVolumes, ACopyTakesTheSourcesAccessNeverWider) {
  const mode_t previous = umask(0);
  for (const mode_t mode : {0600U, 0640U, 0444U, 0755U}) {
    SCOPED_TRACE(mode);
    // The mode is printed in decimal: 0600 gives mode384.xml.
    const std::string name = "mode" + std::to_string(mode) + ".xml";
    WriteBytes(PathOf(name), "bytes");
    ASSERT_EQ(chmod(PathOf(name).c_str(), mode), 0);
    EXPECT_TRUE(HeldDirectory::Open(directory_).CopyToNew(name, HeldDirectory::Open(other_), name));
    struct stat info {};
    ASSERT_EQ(stat(OtherPathOf(name).c_str(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so a copy that gained one of
    // them would fail too.
    EXPECT_EQ(info.st_mode & 07777U, mode);
  }
  umask(previous);
}

TEST_F(LocalFilesAcrossVolumes, ACopyIsNotMadeThroughALink) {
  const std::string victim = PathOf("victim.xml");
  WriteBytes(victim, "root's own");
  const std::string link = PathOf("link.xml");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // CopyToNew gets bare names within the two held directories, while its message gives full paths.
  // ELOOP is what open reports for a link when told not to follow it.
  EXPECT_EQ(
      ErrorOf([&] {
        HeldDirectory::Open(directory_)
            .CopyToNew("link.xml", HeldDirectory::Open(other_), "link.xml");
      }),
      "Cannot copy file " + link + " to " + OtherPathOf("link.xml") + ": " + ErrorText(ELOOP));
  EXPECT_FALSE(Exists(OtherPathOf("link.xml")));
}

TEST_F(LocalFilesAcrossVolumes, AFailedCopyIsRemovedAndTheSourceStays) {
  // A directory opens and then cannot be read.
  const std::string from = PathOf("folder");
  ASSERT_TRUE(std::filesystem::create_directory(from));
  WriteBytes(from + "/inside.dat", "inside");
  const std::string to = OtherPathOf("folder");
  EXPECT_EQ(
      ErrorOf([&] {
        HeldDirectory::Open(directory_).CopyToNew("folder", HeldDirectory::Open(other_), "folder");
      }),
      "Cannot copy file " + from + " to " + to + ": " + ErrorText(EISDIR));
  // Nothing may remain under the target name, or a failed copy could be taken for a finished one.
  EXPECT_FALSE(Exists(to));
  EXPECT_EQ(ReadBytes(from + "/inside.dat"), "inside");
}

}  // namespace
}  // namespace varto
