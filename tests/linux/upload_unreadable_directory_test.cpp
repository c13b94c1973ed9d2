// A subdirectory of the upload root that cannot be read. Root reads every
// directory, so the test gives up the capabilities that let it, while the
// case runs.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/config/setting_names.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;

// Sets or clears the effective DAC override capabilities; the permitted set
// keeps them, so they can come back.
bool SetDacOverride(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    const unsigned bit = 1U << capability;
    if (on) {
      data[0].effective |= bit & data[0].permitted;
    } else {
      data[0].effective &= ~bit;
    }
  }
  return syscall(SYS_capset, &header, data) == 0;
}

class UploadUnreadableDirectoryServersTest : public test::TransferTest {
 protected:
  void TearDown() override {
    SetDacOverride(true);
    chmod(locked_.c_str(), 0700);
  }
  std::string locked_ = uploadRoot_ + "/Aaa";
};

TEST_F(UploadUnreadableDirectoryServersTest, IsLoggedAndTheOthersStillGo) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  WriteFile(uploadRoot_ + "/Orders/a.xml", "a");
  WriteFile(locked_ + "/b.xml", "b");
  ASSERT_EQ(chmod(locked_.c_str(), 0), 0);
  ASSERT_TRUE(SetDacOverride(false));
  const bool clean = RunOnce(true, false);
  SetDacOverride(true);
  EXPECT_TRUE(clean);
  EXPECT_TRUE(Exists(OnServer("orders/a.xml")));
  EXPECT_FALSE(Exists(uploadRoot_ + "/Orders/a.xml"));
  EXPECT_TRUE(Exists(locked_ + "/b.xml"));
  EXPECT_THAT(CycleLog(kModeUp), Contains(L("Chyba při kontrole v módu UP: Cannot read directory " +
                                            locked_ + ": Permission denied")));
}

}  // namespace
}  // namespace varto
