// The service as root while another user holds the name of its temporary
// directory: both directions still transfer, and the UP log says once which
// directory took its place.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

class SquattedTempDirectoryServersTest : public test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    test::SetEnvironmentValue("TMPDIR", temp_);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  std::string temp_ = test::MakeScratchDirectory();
  std::string usual_ = temp_ + "/ftpvarto-" + std::to_string(geteuid());
};

TEST_F(SquattedTempDirectoryServersTest, BothDirectionsStillTransfer) {
  // Another user's directory at the name, as "nobody" could make it.
  ASSERT_EQ(mkdir(usual_.c_str(), 0777), 0);
  ASSERT_EQ(chown(usual_.c_str(), 65534, 65534), 0);
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  WriteFile(Local(uploadRoot_ + "/Orders", "a.xml"), "<a>up</a>\n");

  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(DecryptStringPas(WholeText(ReadFile(OnServer("orders/a.xml")))), "<a>up</a>\r\n");
  const std::string told = "Temporary directory " + usual_ +
                           " cannot be used (it belongs to another user), using " + usual_ + "-";
  const std::vector<std::string> upLog = CycleLog(kModeUp);
  EXPECT_EQ(std::count_if(upLog.begin(), upLog.end(),
                          [&](const std::string& line) { return line.starts_with(told); }),
            1)
      << testing::PrintToString(upLog);

  WriteFile(OnServer("order.xml"), Enciphered("<b>down</b>"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, "order.xml")), "<b>down</b>\r\n");
  EXPECT_FALSE(Exists(OnServer("order.xml")));
  // Told once in the process: the DOWN log has no such line.
  EXPECT_THAT(CycleLog(kModeDown), Not(Contains(HasSubstr("Temporary directory"))));
  // Nothing was put into the other user's directory.
  EXPECT_TRUE(Names(usual_).empty());
}

}  // namespace
}  // namespace varto
