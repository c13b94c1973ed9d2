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

#include "common/local_files.hpp"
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

TEST_F(LocalFilesOnLinux, AFileHeldOpenForWritingIsStillReadable) {
  const std::string path = PathOf("busy.dat");
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "first part", 10), 10);
  // Even a lock the writer holds is only advisory here.
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  EXPECT_EQ(ReadJoined(path), "first part");
  close(writer);
}

TEST_F(LocalFilesOnLinux, AReadErrorNamesTheReason) {
  // A directory opens for reading but cannot be read.
  EXPECT_EQ(ErrorOf([&] { ReadJoined(directory_); }),
            "Cannot read file " + directory_ + ": " + ErrorText(EISDIR));
}

TEST_F(LocalFilesOnLinux, SyncFileReportsAFullDisk) {
  const UniqueFile full(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(full) << "no /dev/full";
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
  EXPECT_FALSE(CreateNewFile(link));
  EXPECT_FALSE(CreateNewFile(dangling));
  EXPECT_EQ(ReadBytes(victim), "keep me");
  EXPECT_FALSE(Exists(nowhere));
}

TEST_F(LocalFilesOnLinux, CreateNewFileLeavesTheAccessToTheUmask) {
  const mode_t previous = umask(027);
  const std::string path = PathOf("new.dat");
  const bool created = static_cast<bool>(CreateNewFile(path));
  umask(previous);
  ASSERT_TRUE(created);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777U, 0640U);
}

TEST_F(LocalFilesAcrossVolumes, AFailedCopyIsRemovedAndTheSourceStays) {
  // A directory opens and then cannot be read.
  const std::string from = PathOf("folder");
  ASSERT_TRUE(std::filesystem::create_directory(from));
  WriteBytes(from + "/inside.dat", "inside");
  const std::string to = OtherPathOf("folder");
  EXPECT_EQ(ErrorOf([&] { CopyToNewFile(from, to); }),
            "Cannot copy file " + from + " to " + to + ": " + ErrorText(EISDIR));
  EXPECT_FALSE(Exists(to));
  EXPECT_EQ(ReadBytes(from + "/inside.dat"), "inside");
}

}  // namespace
}  // namespace varto
