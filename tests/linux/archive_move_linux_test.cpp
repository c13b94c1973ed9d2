// A move into an archive on another file system, watched while it copies: a
// pipe as the source holds the copy half done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/files/archive_move.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using test::AwkwardBytes;
using test::Exists;
using test::LocalFilesAcrossVolumes;
using test::ReadBytes;

bool WriteAll(int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Waits until the copy has taken `size` bytes; false when it never does.
bool CopyReaches(const std::string& path, std::uintmax_t size) {
  for (int wait = 0; wait < 1000; ++wait) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) >= size && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(LocalFilesAcrossVolumes, AnArchiveNameNeverHoldsHalfACopy) {
  const std::string source = PathOf("a.xml");
  ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
  std::string archived;
  std::string error;
  std::thread move([&] {
    try {
      archived =
          MoveIntoArchive(HeldDirectory::Open(directory_), "a.xml", HeldDirectory::Open(other_));
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  });
  const std::string half = AwkwardBytes(100'000);
  const int pipe = open(source.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  const bool written = WriteAll(pipe, half);
  const bool copying = CopyReaches(OtherPathOf("~a.xml.ftpvarto-part"), half.size());
  // A kill now must leave nothing under the archive name.
  EXPECT_FALSE(Exists(OtherPathOf("a.xml")));
  EXPECT_TRUE(written && WriteAll(pipe, half));
  close(pipe);
  move.join();
  EXPECT_TRUE(copying);
  EXPECT_EQ(error, "");
  EXPECT_EQ(archived, OtherPathOf("a.xml"));
  EXPECT_TRUE(ReadBytes(OtherPathOf("a.xml")) == half + half);
  EXPECT_FALSE(Exists(OtherPathOf("~a.xml.ftpvarto-part")));
  EXPECT_FALSE(Exists(source));
}

}  // namespace
}  // namespace varto
