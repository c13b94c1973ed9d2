// A disk that takes no more bytes: the process's file size limit stands in
// for it, so writes fail as they would on a full disk, or a small file system.
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/base/path_helpers.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr rlim_t kLimit = 65536;

class TransferFullDiskServersTest : public test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }
  void LimitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  rlimit saved_{};
};

TEST_F(TransferFullDiskServersTest, ADownloadThatDoesNotFitStaysOnTheServer) {
  const std::string big(300000, 'x');
  WriteFile(OnServer("big.xml"), Enciphered(big));
  WriteFile(OnServer("small.txt"), Enciphered("small"));
  LimitFileSize(kLimit);
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("big.xml"));
  EXPECT_THAT(Names(targetDir_), testing::IsEmpty());
  // The connection stays usable after the cut transfer.
  EXPECT_EQ(ReadFile(Local(messageDir_, "small.txt")), "small\r\n");
  EXPECT_THAT(CycleLog(kModeDown),
              Contains(HasSubstr(L("Chyba v metodě DownloadDirectory:Cannot write file"))));
}

// The staged copy fits, the deciphered text does not: the target's own disk
// is a small file system of its own.
TEST_F(TransferFullDiskServersTest, ATargetDiskThatFillsUpKeepsTheOldTargetAndTheServerCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ASSERT_EQ(mount("ftpvarto-test", targetDir_.c_str(), "tmpfs", 0, "size=1m"), 0)
      << std::strerror(errno);
  struct Unmount {
    const std::string& path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{targetDir_};
  WriteFile(Local(targetDir_, "big.xml"), "old target");
  WriteFile(OnServer("big.xml"), Enciphered(std::string(3'000'000, 'x')));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("big.xml"));
  EXPECT_THAT(Names(targetDir_), ElementsAre("big.xml"));
  EXPECT_EQ(ReadFile(Local(targetDir_, "big.xml")), "old target");
  EXPECT_THAT(CycleLog(kModeDown),
              Contains(L("Chyba v metodě DownloadDirectory:Cannot write file " +
                         Local(targetDir_, "big.xml") + ": " + std::strerror(ENOSPC))));
}

// A DOWN entry is deciphered as it arrives: nothing of it is written to
// the temporary folder, which here could not hold it.
TEST_F(TransferFullDiskServersTest, ADownloadWritesNothingToTheTemporaryFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string temp = GetTempDirectory();
  ASSERT_EQ(mount("ftpvarto-test", temp.c_str(), "tmpfs", 0, "size=4k,mode=0700"), 0)
      << std::strerror(errno);
  struct Unmount {
    const std::string& path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{temp};
  const std::string big(300000, 'x');
  WriteFile(OnServer("big.xml"), Enciphered(big));
  WriteFile(OnServer("note.txt"), Enciphered("note"));
  WriteFile(OnServer("other.pdf"), std::string(300000, 'p'));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, "big.xml")), big + "\r\n");
  EXPECT_EQ(ReadFile(Local(messageDir_, "note.txt")), "note\r\n");
  // An entry of another kind is received and dropped; it stays on the server.
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("other.pdf"));
  EXPECT_THAT(Names(temp), testing::IsEmpty());
  EXPECT_THAT(CycleLog(kModeDown), testing::Not(Contains(HasSubstr(L("Chyba")))));
}

// A file that cannot be staged is an error of that file: it stays at its
// source and the run goes on with the next one. The disk is full either way:
// the process's file size limit, or a small file system over the staging folder.
TEST_F(TransferFullDiskServersTest, AnUploadThatCannotBeStagedStaysAtItsSource) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  const std::string temp = GetTempDirectory();
  const std::string big(300000, 'x');
  const std::string source = uploadRoot_ + "/Orders/big.xml";
  for (const bool smallDisk : {false, true}) {
    SCOPED_TRACE(smallDisk ? "small file system" : "file size limit");
    if (smallDisk && geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    WriteFile(source, big);
    WriteFile(uploadRoot_ + "/Orders/small.xml", "small");
    struct Unmount {
      const std::string* path = nullptr;
      ~Unmount() {
        if (path != nullptr) umount(path->c_str());
      }
    } unmount;
    if (smallDisk) {
      ASSERT_EQ(mount("ftpvarto-test", temp.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0)
          << std::strerror(errno);
      unmount.path = &temp;
    } else {
      LimitFileSize(kLimit);
    }
    const bool clean = RunOnce(true, false);
    TearDown();
    EXPECT_TRUE(clean);
    EXPECT_EQ(ReadFile(source), big);
    EXPECT_FALSE(Exists(archive_ + "/Orders/big.xml"));
    EXPECT_FALSE(Exists(temp + "big.xml"));  // nor half a staged copy
    EXPECT_THAT(Names(ftpRoot_ + "/orders"), ElementsAre("small.xml"));
    EXPECT_THAT(Names(archive_ + "/Orders"), ElementsAre("small.xml"));
    EXPECT_THAT(CycleLog(kModeUp),
                Contains(HasSubstr(L("Chyba v metodě CryptAndUploadFiles:Cannot write file " +
                                     temp + "big.xml"))));
    EXPECT_THAT(sink_.Reports(), testing::IsEmpty());
    std::filesystem::remove(Utf8Path(OnServer("orders/small.xml")));
    std::filesystem::remove_all(Utf8Path(archive_));
  }
}

}  // namespace
}  // namespace varto
