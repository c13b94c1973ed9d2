// A log name that another account holds, against the real vsftpd: the
// server's own account leaves a file of its own, which becomes the newest
// log of a folder in the server's tree.
#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

class RefusedLogNameServersTest : public test::TransferTest {
 protected:
  std::string Source(const std::string& name) const {
    return uploadRoot_ + kPathSeparator + "Orders" + kPathSeparator + name;
  }
};

TEST_F(RefusedLogNameServersTest, ALogOfAnotherUserBeginsANewLogAndTheFilesStillGo) {
  const std::string folder = OnServer("orders");
  std::filesystem::create_directories(Utf8Path(folder));
  WriteFile(Source("a.xml"), "a");
  ASSERT_TRUE(RunOnce(true, false));
  // The server's account wrote the uploaded copy; renamed within its folder
  // it keeps that owner.
  const std::string planted = folder + kPathSeparator + "FTPVartoUP_20250101_000000.log";
  std::filesystem::rename(Utf8Path(OnServer("orders/a.xml")), Utf8Path(planted));
  const std::string plantedBytes = ReadFile(planted);
  Set(setting::kLogDirUp, folder);
  WriteFile(Source("b.xml"), "b");

  EXPECT_TRUE(RunOnce(true, false));

  EXPECT_EQ(DecryptStringPas(WholeText(ReadFile(OnServer("orders/b.xml")))), "b\r\n");
  EXPECT_EQ(ReadFile(archive_ + kPathSeparator + "Orders" + kPathSeparator + "b.xml"), "b");
  EXPECT_EQ(ReadFile(planted), plantedBytes);
  const std::string fresh = folder + kPathSeparator + "FTPVartoUP_20250203_040506.log";
  EXPECT_THAT(test::LogFileMessages(fresh), Contains("File uploaded: " + Source("b.xml")));
  EXPECT_THAT(sink_.Warnings(),
              ElementsAre("FTPVarto UP: Cannot open file " + planted +
                          ": it belongs to another user; the log goes on in " + fresh));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

}  // namespace
}  // namespace varto
