// An upload that the server took but the archive move then failed: the
// source folder is made immutable, which even root cannot move out of.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::HasSubstr;

// Sets or clears the immutable flag of a folder; false when the file
// system has none.
bool SetImmutable(const std::string& path, bool immutable) {
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  int flags = 0;
  bool done = ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
  close(folder);
  return done;
}

class ArchiveRefusedServersTest : public test::TransferTest {
 protected:
  void TearDown() override { SetImmutable(sourceFolder_, false); }

  std::string sourceFolder_ = uploadRoot_ + "/Orders";
};

// The file stays at its source and is sent again at the next run, which the
// first run's log announces.
TEST_F(ArchiveRefusedServersTest, AFailedArchiveMoveSendsTheFileAgainAtTheNextRun) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  WriteFile(sourceFolder_ + "/a.xml", "a");
  if (!SetImmutable(sourceFolder_, true)) GTEST_SKIP() << "no immutable flag here";
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(ReadFile(sourceFolder_ + "/a.xml"), "a");
  EXPECT_FALSE(Exists(archive_ + "/Orders/a.xml"));
  EXPECT_EQ(DecryptStringPas(WholeText(ReadFile(OnServer("orders/a.xml")))), "a\r\n");
  EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
  auto log = CycleLog(kModeUp);
  const auto failed = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with(L("Chyba při přesunu do archivu: "));
  });
  ASSERT_NE(failed, log.end());
  EXPECT_EQ(*(failed - 1), L("Přesun souboru " + sourceFolder_ + "/a.xml do archivu"));

  ASSERT_TRUE(SetImmutable(sourceFolder_, false));
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_FALSE(Exists(sourceFolder_ + "/a.xml"));
  EXPECT_EQ(ReadFile(archive_ + "/Orders/a.xml"), "a");
  log = CycleLog(kModeUp);
  EXPECT_THAT(log, Contains(HasSubstr("File uploaded: ")).Times(2));
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba při přesunu do archivu: "))).Times(1));
}

}  // namespace
}  // namespace varto
