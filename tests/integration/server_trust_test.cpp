// The trust rules against the test servers, as the service's connection
// applies them: pinned, trusted on first use and then remembered, refused
// before USER when the certificate changes, "warn" as before, and a
// known-servers file that cannot be relied on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/base/system_text.hpp"
#include "common/config/config_key.hpp"
#include "common/tls/server_trust.hpp"
#include "tests/integration/trust_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class ServerTrustServersTest : public test::TrustFixture {};

TEST_F(ServerTrustServersTest, SelfSignedIsTrustedOnFirstUseThenRemembered) {
  const std::string port = Port(FTPVARTO_TEST_SERVER);
  const std::string sha = test::Fingerprint("SELF_SIGNED_SHA256");
  ASSERT_EQ(Connect(port), "");
  EXPECT_THAT(Log(), ElementsAre("        Closing connection", "        Connection closed",
                                 "        Opening connection", FirstUse(port, sha),
                                 "        Connection opened", "        Login", "        Logged in",
                                 "        Command PROP P sent", "        Closing connection",
                                 "        Connection closed"));
  EXPECT_THAT(sink_.Warnings(), ElementsAre("FTPVarto DOWN: " + FirstUse(port, sha)));
  EXPECT_EQ(KnownServers(), "127.0.0.1:" + port + " " + sha + " 5.3.2024\n");
  // The second connection: remembered, nothing new said or written.
  ASSERT_EQ(Connect(port), "");
  EXPECT_EQ(sink_.Warnings().size(), 1U);
  const auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), FirstUse(port, sha)), 1);
  EXPECT_EQ(KnownServers(), "127.0.0.1:" + port + " " + sha + " 5.3.2024\n");
}

// The warning line stays where it was, before the first-use line.
TEST_F(ServerTrustServersTest, ExpiredCertificateIsWarnedOfThenTrustedOnFirstUse) {
  const std::string port = Port("PORT_EXPIRED");
  ASSERT_EQ(Connect(port), "");
  EXPECT_THAT(Log(), testing::IsSupersetOf({"Warning: certificate is not valid!"}));
  const auto log = Log();
  const auto warning = std::find(log.begin(), log.end(), "Warning: certificate is not valid!");
  ASSERT_NE(warning, log.end());
  ASSERT_NE(warning + 1, log.end());
  EXPECT_EQ(*(warning + 1), FirstUse(port, test::Fingerprint("EXPIRED_SHA256")));
}

TEST_F(ServerTrustServersTest, ChangedCertificateIsRefusedBeforeLogin) {
  const std::string port = Port(FTPVARTO_TEST_SERVER);
  const std::string old(64, 'e');
  const std::string known = "127.0.0.1:" + port + " " + old + " 1.1.2025\n";
  WriteKnownServers(known);
  const std::string changed = "Server certificate of 127.0.0.1:" + port +
                              " changed: " + test::Fingerprint("SELF_SIGNED_SHA256") +
                              "; trusted since 1.1.2025: " + old;
  EXPECT_EQ(Connect(port), changed);
  EXPECT_THAT(Log(), Contains(ToLogText("Chyba protokolu FTP v metodě ConnectFTP:" + changed)));
  EXPECT_THAT(Log(), Not(Contains("        Login")));
  EXPECT_THAT(sink_.Reports(), Contains("FTPVarto DOWN: " + changed));
  EXPECT_EQ(KnownServers(), known);
  // A pin of the new certificate lets it through; rule 3 is not asked.
  EXPECT_EQ(Connect(port, {"DownCertSha256=" + test::Fingerprint("SELF_SIGNED_SHA256")}), "");
  EXPECT_EQ(KnownServers(), known);
}

// "warn": every certificate accepted with the warning line only, nothing
// read or written in the state folder.
TEST_F(ServerTrustServersTest, WarnAcceptsEveryCertificateAsBefore) {
  const std::string port = Port("PORT_EXPIRED");
  WriteKnownServers("127.0.0.1:" + port + " " + std::string(64, 'e') + " 1.1.2025\n");
  const std::string known = KnownServers();
  for (const char* value : {"warn", "WARN"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Connect(port, {std::string("CertificateCheck=") + value}), "");
  }
  EXPECT_EQ(Connect(Port(FTPVARTO_TEST_SERVER), {"CertificateCheck=warn"}), "");
  EXPECT_EQ(KnownServers(), known);
  EXPECT_THAT(sink_.Warnings(), IsEmpty());
  EXPECT_THAT(sink_.Reports(), IsEmpty());
  const auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Warning: certificate is not valid!"), 2);
}

TEST_F(ServerTrustServersTest, StrictRefusesWhatIsNeitherPinnedNorValidForTheHost) {
  const std::string port = Port(FTPVARTO_TEST_SERVER);
  const std::string error = Connect(port, {"CertificateCheck=strict"});
  EXPECT_THAT(error, HasSubstr("Server certificate of 127.0.0.1:" + port + " is not trusted: "));
  EXPECT_THAT(error, HasSubstr(test::Fingerprint("SELF_SIGNED_SHA256")));
  EXPECT_THAT(Log(), Not(Contains("        Login")));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(KnownServersPath())));
  // Pinned: rule 1.
  EXPECT_EQ(Connect(port, {"CertificateCheck=strict",
                           "DownCertSha256=" + test::Fingerprint("SELF_SIGNED_SHA256")}),
            "");
  EXPECT_EQ(Connect(port, {"CertificateCheck=paranoid"}),
            "Invalid CertificateCheck paranoid: tofu, strict or warn");
}

// Never an empty list that trusts anew: the direction fails, named in the
// event sink, and the file stays as it is.
TEST_F(ServerTrustServersTest, MalformedKnownServersIsAnErrorOfTheDirection) {
  const std::string port = Port(FTPVARTO_TEST_SERVER);
  const std::string sha = test::Fingerprint("SELF_SIGNED_SHA256");
  const std::string good = "127.0.0.1:1 " + sha + " 1.1.2025\n";
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const std::vector<Case> cases = {
      {"Garbage", "not a line\n", 1},
      {"NoDate", "127.0.0.1:" + port + " " + sha + "\n", 1},
      {"ShortFingerprint", good + "127.0.0.1:" + port + " abcd 1.1.2025\n", 2},
      {"UpperCaseFingerprint", "127.0.0.1:" + port + " " + std::string(64, 'E') + " 1.1.2025\n", 1},
      {"NoPort", "127.0.0.1 " + sha + " 1.1.2025\n", 1},
      {"PortTooLarge", "127.0.0.1:65536 " + sha + " 1.1.2025\n", 1},
      {"BadDate", "127.0.0.1:" + port + " " + sha + " 32.1.2025\n", 1},
      {"TwiceTheSameServer", good + good, 2},
      {"NoLineEnd", "127.0.0.1:" + port + " " + sha + " 1.1.2025", 1},
      {"EmptyLine", good + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteKnownServers(c.text);
    const std::string expected =
        "Malformed known-servers file " + KnownServersPath() + ": line " + std::to_string(c.line);
    EXPECT_EQ(Connect(port), expected);
    EXPECT_THAT(sink_.Reports(), Contains("FTPVarto DOWN: " + expected));
    EXPECT_EQ(KnownServers(), c.text);
  }
  EXPECT_THAT(Log(), Not(Contains("        Login")));
}

// The scripted server's transcript: the connection goes after the
// handshake, before the greeting is even read; no USER, no PASS.
class ServerTrustScriptedTest : public test::TrustFixture {
 protected:
  test::ScriptedServer server_ = test::ScriptedServer::FromEnvironmentFile();
};

TEST_F(ServerTrustScriptedTest, ChangedCertificateGetsNoUser) {
  const std::string port = std::to_string(server_.FtpsPort());
  WriteKnownServers("127.0.0.1:" + port + " " + std::string(64, 'a') + " 2.2.2024\n");
  server_.Load("send 220 ready\nexpect USER " + servers_.at("FTP_USER") +
               "\nsend 331 password please\nexpect PASS x\nsend 230 in\n");
  EXPECT_THAT(Connect(port), HasSubstr("changed: "));
  EXPECT_THAT(server_.Transcript(std::chrono::seconds(30)), ElementsAre("CLOSED"));
}

}  // namespace
}  // namespace varto
