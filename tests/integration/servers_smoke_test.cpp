// The FTPS test servers as the tests see them: servers.env and a round trip
// through the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/base/utf8_path.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {
namespace {

using testing::ElementsAre;
using testing::SizeIs;
using testing::StartsWith;

// Transcript turns this into one deadline for the whole session, not a fresh allowance for each
// line.
constexpr std::chrono::seconds kTranscriptTimeout{60};

TEST(FtpsServersTest, ServersEnvNamesEveryServerAndFile) {
  const auto values = ReadServersEnv();
  std::set<std::string> ports;
  for (const char* name : {"PORT_REUSE", "PORT_NOREUSE", "PORT_EXPIRED", "PORT_CHAIN", "PORT_SOON",
                           "SCRIPTED_CONTROL_PORT", "SCRIPTED_FTPS_PORT"}) {
    SCOPED_TRACE(name);
    // The assertion ends the test here when a name is absent, so the at() calls below cannot
    // throw.
    ASSERT_EQ(values.count(name), 1U);
    const unsigned long port = std::stoul(values.at(name));
    EXPECT_GT(port, 0U);
    EXPECT_LE(port, 65535U);
    ports.insert(values.at(name));
  }
  // The set holds the port texts, so a port given to two servers would collapse into one entry and
  // leave six.
  EXPECT_THAT(ports, SizeIs(7));
  EXPECT_FALSE(values.at("FTP_USER").empty());
  EXPECT_FALSE(values.at("FTP_PASSWORD").empty());
  for (const char* name : {"FTP_ROOT", "CA_PEM", "CA_DER"}) {
    SCOPED_TRACE(name);
    // The values are Linux paths, hence HostPath before the file system is asked.
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(HostPath(values.at(name)))));
  }
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(HostPath(values.at("FTP_ROOT")))));
}

// The client sits in a block of its own, so its destructor closes the connection before Transcript
// starts to wait for the server's record of it.
TEST(FtpsServersTest, ScriptedServerReportsAClientThatLeavesBeforeTls) {
  ScriptedServer server = ScriptedServer::FromEnvironmentFile();
  server.Load("send 220 ready\nexpect USER\n");
  { LoopbackConnection client(server.FtpsPort()); }
  EXPECT_THAT(server.Transcript(kTranscriptTimeout), ElementsAre("CLOSED"));
}

// Implicit FTPS: TLS from the first byte, so a plain command fails the handshake.
TEST(FtpsServersTest, ScriptedServerSpeaksTlsFromTheFirstByte) {
  ScriptedServer server = ScriptedServer::FromEnvironmentFile();
  server.Load("send 220 ready\nexpect USER\n");
  // The temporary connection lives to the end of this statement: the bytes are sent, then it
  // closes, and only then is the transcript read.
  LoopbackConnection(server.FtpsPort()).SendAll("USER plain\r\n");
  EXPECT_THAT(server.Transcript(kTranscriptTimeout), ElementsAre(StartsWith("TLS-FAILED")));
}

TEST(FtpsServersTest, ScriptedServerRefusesAnUnknownAction) {
  ScriptedServer server = ScriptedServer::FromEnvironmentFile();
  // Load drops its control connection when the answer is not READY; the next Load opens a new one.
  EXPECT_THROW(server.Load("send 220 ready\nshout USER\n"), std::runtime_error);
  // The refusal leaves the server ready for the next script.
  server.Load("send 220 ready\n");
  { LoopbackConnection client(server.FtpsPort()); }
  EXPECT_THAT(server.Transcript(kTranscriptTimeout), ElementsAre("CLOSED"));
}

}  // namespace
}  // namespace varto::test
