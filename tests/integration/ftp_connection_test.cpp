// ConnectFTP, the client operations and the handlers against real vsftpd
// servers with implicit TLS on loopback.
#include "common/transfer/ftp_connection.hpp"
#include "common/tls/certificate_judge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/utf8_path.hpp"
#include "tests/integration/known_test_servers.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

// Checks an FtpConnection from both ends: the tests put files straight into the server's root
// directory or read them back from there, and work on the same files through ConnectFTP and Ftp().
// SetUp empties that root, fills the settings for one of the servers and selects DOWN; a test may
// then switch server or mode, or add settings, before it connects. The connection is built while
// the settings are still empty, so the tests rely on ConnectFTP seeing what is put there later.
// Outcomes are also read from the mode's log, whose file name is predictable because the clock
// stands still.
class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
};

class FtpConnectionServersTest : public testing::Test {
 protected:
  // The root is emptied first, since names left by an earlier test would turn up in the listings
  // that are compared as a whole.
  void SetUp() override {
    servers_ = test::ReadServersEnv();
    root_ = test::HostPath(servers_.at("FTP_ROOT"));
    std::filesystem::remove_all(Utf8Path(root_));
    std::filesystem::create_directories(Utf8Path(root_));
    test::RememberTestServers(logDirectory_);
    // Has to come before UseMode: until now settings_ is empty and names no log directory.
    UseServer(FTPVARTO_TEST_SERVER);
    connection_.UseMode("DOWN");
  }

  // Replaces the whole list, so a line pushed earlier, such as a pin, is lost; call it first and
  // add to settings_ afterwards. Both modes get the same server, login and log directory.
  void UseServer(const std::string& portName) {
    settings_ = {"LogDirDown=" + logDirectory_,
                 "StateDir=" + logDirectory_,
                 "LogSizeDown=1000000",
                 "LogDirUp=" + logDirectory_,
                 "LogSizeUp=1000000",
                 "DownHost=127.0.0.1",
                 "DownPort=" + servers_.at(portName),
                 "DownUser=" + servers_.at("FTP_USER"),
                 "DownPswd=" + servers_.at("FTP_PASSWORD"),
                 "UpHost=127.0.0.1",
                 "UpPort=" + servers_.at(portName),
                 "UpUser=" + servers_.at("FTP_USER"),
                 "UpPswd=" + servers_.at("FTP_PASSWORD")};
  }

  // The messages of the mode's log, without date and time.
  std::vector<std::string> LogMessages(const std::string& mode) const {
    // The name follows from the fixed clock: 5 March 2024, 07:09:02 gives _20240305_070902. A
    // change of FixedClock must be repeated here.
    return test::LogFileMessages(logDirectory_ + kPathSeparator + "FTPVarto" + mode +
                                 "_20240305_070902.log");
  }

  // Binary mode keeps CRLF and sizes as given. The stream is a temporary, closed at the end of the
  // statement, so the file is complete on return.
  void PutOnServer(const std::string& name, const std::string& bytes) const {
    std::ofstream(Utf8Path(root_ + "/" + name), std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as an empty string, so a missing upload shows as a
  // difference in content.
  std::string ReadOnServer(const std::string& name) const {
    std::ifstream file(Utf8Path(root_ + "/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  std::map<std::string, std::string> servers_;
  std::string root_;
  std::string logDirectory_ = test::MakeScratchDirectory();
  Settings settings_;
  FixedClock clock_;
  test::RecordingSink sink_;
  // This and connection_ take the members declared above them, so the order of declaration
  // matters.
  ModeLogs logs_{settings_, clock_, sink_};
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
  FtpConnection connection_{settings_, logs_, *connector_, *judge_, sink_, clock_};
};

TEST_F(FtpConnectionServersTest, DownConnectsListsReceivesAndDeletes) {
  PutOnServer("a.xml", "<a/>\r\n");
  // A TLS record carries at most 16384 bytes, so 300000 bytes need at least 19 records; the
  // receiving callback therefore appends instead of assigning.
  PutOnServer("b.TXT", std::string(300000, 'b'));
  ASSERT_TRUE(connection_.ConnectFTP("DOWN", ""));
  EXPECT_TRUE(connection_.Ftp().ServerHasSize());
  EXPECT_THAT(connection_.Ftp().ListNames().names, UnorderedElementsAre("a.xml", "b.TXT"));
  std::string received;
  connection_.Ftp().ReceiveFile("b.TXT", [&](std::string_view bytes) { received += bytes; });
  EXPECT_EQ(received, std::string(300000, 'b'));
  connection_.Ftp().DeleteFile("b.TXT");
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(root_ + "/b.TXT")));
  connection_.DisconnectFTP();
  // The exact list also demands that listing, receiving and deleting write no lines of their own.
  // A closing pair comes before the opening although nothing was connected yet.
  EXPECT_THAT(LogMessages("DOWN"),
              ElementsAre("        Closing connection", "        Connection closed",
                          "        Opening connection", "        Connection opened",
                          "        Login", "        Logged in", "        Command PROP P sent",
                          "        Closing connection", "        Connection closed"));
}

// Data connections under a pin: resumed ones show no certificate, new ones
// the server's own, which the pin names.
TEST_F(FtpConnectionServersTest, PinnedServerListsAndSends) {
  settings_.push_back("DownCertSha256=" + test::Fingerprint("SELF_SIGNED_SHA256"));
  PutOnServer("a.xml", "<a/>\r\n");
  ASSERT_TRUE(connection_.ConnectFTP("DOWN", ""));
  EXPECT_THAT(connection_.Ftp().ListNames().names, ElementsAre("a.xml"));
  std::string received;
  connection_.Ftp().ReceiveFile("a.xml", [&](std::string_view bytes) { received += bytes; });
  EXPECT_EQ(received, "<a/>\r\n");
}

TEST_F(FtpConnectionServersTest, ServerWithAnotherCertificateGetsNoLogin) {
  // Comes before the pin is added, because UseServer would throw the pin away.
  UseServer("PORT_CHAIN");
  settings_.push_back("DownCertSha256=" + test::Fingerprint("SELF_SIGNED_SHA256"));
  EXPECT_THROW(connection_.ConnectFTP("DOWN", ""), PinMismatchError);
  EXPECT_FALSE(connection_.Ftp().Connected());
  // The message names the fingerprint the server showed, not the pinned one.
  EXPECT_THAT(LogMessages("DOWN"),
              Contains(ToLogText("Chyba protokolu FTP v metodě ConnectFTP:Server certificate does "
                                 "not match the pinned fingerprint: " +
                                 test::Fingerprint("CHAIN_SHA256"))));
}

TEST_F(FtpConnectionServersTest, UpChangesIntoTheDirectoryInLowerCaseAndSends) {
  std::filesystem::create_directory(Utf8Path(root_ + "/daily"));
  connection_.UseMode("UP");
  // The directory on the server is "daily" while the caller asks for "Daily"; the log keeps the
  // caller's spelling.
  ASSERT_TRUE(connection_.ConnectFTP("UP", "Daily"));
  const std::string bytes(1 << 20, 'x');
  std::size_t at = 0;
  // Hands out at most one buffer at a time. Once at reaches 1048576 the count is 0, which ends the
  // upload.
  connection_.Ftp().SendFile("Orders.xml", [&](std::span<char> buffer) {
    const std::size_t count = std::min(buffer.size(), bytes.size() - at);
    std::copy_n(bytes.data() + at, count, buffer.data());
    at += count;
    return count;
  });
  EXPECT_EQ(ReadOnServer("daily/Orders.xml"), bytes);
  EXPECT_THAT(LogMessages("UP"), Contains("        Changing working directory to Daily"));
  EXPECT_THAT(LogMessages("UP"), Contains("        Working directory changed"));
}

TEST_F(FtpConnectionServersTest, UpWithoutTheDirectoryFailsAndCloses) {
  connection_.UseMode("UP");
  EXPECT_THROW(connection_.ConnectFTP("UP", "missing"), std::exception);
  EXPECT_FALSE(connection_.Ftp().Connected());
  const auto messages = LogMessages("UP");
  // Guards the index below: with fewer than three messages the unsigned size() - 3 would wrap
  // around.
  ASSERT_GE(messages.size(), 3U);
  EXPECT_THAT(messages[messages.size() - 3],
              HasSubstr(ToLogText(
                  "Chyba protokolu FTP v metodě ConnectFTP:Unexpected reply to CWD missing: 550")));
}

TEST_F(FtpConnectionServersTest, ConnectionFailuresAreLoggedAndPassedOn) {
  struct Case {
    const char* name;
    std::string setting;
    const char* error;
  };
  for (const Case& c : {Case{"WrongPassword", "DownPswd=wrong", "Unexpected reply to PASS: 530"},
                        Case{"NoHost", "DownHost=", "No server address given"},
                        Case{"UnknownHost", "DownHost=no-such-host.invalid", "Cannot resolve"},
                        Case{"PortNotANumberIs21", "DownPort=abc", "127.0.0.1:21"},
                        Case{"PortOutOfRange", "DownPort=70000", "Invalid port 70000"}}) {
    SCOPED_TRACE(c.name);
    // Goes in front of the line UseServer wrote for the same key, so each case depends on the
    // first line with a key being the one that counts. For "abc" the port falls back to 21, while
    // 70000, above 65535, is refused.
    settings_.insert(settings_.begin(), c.setting);
    try {
      connection_.ConnectFTP("DOWN", "");
      ADD_FAILURE() << "connected";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.error));
    }
    EXPECT_THAT(LogMessages("DOWN"),
                Contains(HasSubstr(ToLogText("Chyba protokolu FTP v metodě ConnectFTP:"))));
    // Takes the bad line out again, so the next case differs from the working settings in one
    // value only.
    settings_.erase(settings_.begin());
  }
}

TEST_F(FtpConnectionServersTest, SelfSignedCertificateGivesNoWarningExpiredOneDoes) {
  ASSERT_TRUE(connection_.ConnectFTP("DOWN", ""));
  connection_.Ftp().ListNames();
  // Must be checked before the second connection, which writes to the log read here and is
  // expected to add the warning.
  EXPECT_THAT(LogMessages("DOWN"), Not(Contains("Warning: certificate is not valid!")));

  UseServer("PORT_EXPIRED");
  ASSERT_TRUE(connection_.ConnectFTP("DOWN", ""));
  connection_.Ftp().ListNames();
  EXPECT_THAT(LogMessages("DOWN"), Contains("Warning: certificate is not valid!"));
}

}  // namespace
}  // namespace varto
