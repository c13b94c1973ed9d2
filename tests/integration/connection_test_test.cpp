// The setup program's connection test: key files of our own cipher, the real
// vsftpd servers, and the scripted server for replies no real server gives.
#include "common/check/connection_test.hpp"
#include "common/tls/certificate_judge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Runs ConnectionTest on enciphered key files and checks what its user would see, whether it
// succeeded and which ports it tried. The fixture wraps the platform's connector and takes the
// place of the dialogs, so that each message and each connection attempt is recorded in order.
// Groups of tests share it: some need no server, some log in to the real vsftpd servers, and some
// play a script and compare the commands the client sent. The same ConnectionTest object serves
// all the runs within a test, which lets the tests show what is carried over from one run to the
// next and what is dropped.
std::string Error(const std::string& text) { return "error: " + text; }
std::string Info(const std::string& text) { return "info: " + text; }

// A certificate that fails the checks is shown as information, not as an error, since the
// connection test carries on after it.
const std::string kWarning = Info("Warning: certificate is not valid!");

// Both kinds of dialog go into one list, so their order is checked too; the prefix tells them
// apart.
class RecordingDialogs final : public ConnectionTestDialogs {
 public:
  void ShowError(const std::string& text) override { shown.push_back(Error(text)); }
  void ShowInfo(const std::string& text) override { shown.push_back(Info(text)); }
  std::vector<std::string> shown;
};

// The platform's connector, noting the port of each connection it makes.
class RecordingConnector final : public TlsConnector {
 public:
  explicit RecordingConnector(TlsConnector& connector) : connector_(connector) {}
  std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                     const Deadline& deadline) override {
    // Noted before the attempt, so a connection that is refused or throws still counts as tried.
    // The port tests rely on this, as nothing need listen on the ports they name.
    ports.push_back(port);
    return connector_.Connect(host, port, deadline);
  }
  std::vector<std::uint16_t> ports;

 private:
  // Not owned: the wrapped connector has to outlive this object.
  TlsConnector& connector_;
};

class ConnectionTestFixture : public testing::Test {
 protected:
  // A key file of the lines, enciphered as a whole text.
  std::string KeyFile(const std::vector<std::string>& lines) {
    // The counter gives each key file of a test its own name, server1.key, server2.key and so on.
    const std::string path =
        scratch_ + kPathSeparator + "server" + std::to_string(++keyFiles_) + ".key";
    // Binary mode keeps the cipher text's line ends as they are. The unnamed stream is closed at
    // the end of this statement, so the file is complete before its path is returned.
    std::ofstream(Utf8Path(path), std::ios::binary) << EncryptStringPas(JoinLinesCrLf(lines));
    return path;
  }

  // One test on a fresh record of the dialogs.
  bool Test(const std::string& keyFile) {
    // Without this, messages of the run before would mix with those of this one. The recorded
    // ports aren't cleared here; a test that loops has to do that itself.
    dialogs_.shown.clear();
    return test_.TestConnection(keyFile, service_);
  }

  std::string scratch_ = test::MakeScratchDirectory();
  Settings service_{"StateDir=" + scratch_};
  int keyFiles_ = 0;
  // Declared ahead of connector_, which refers to it, and connector_, judge_ and dialogs_ in turn
  // ahead of test_. Members are destroyed in reverse, so nothing goes while another still refers
  // to it.
  std::unique_ptr<TlsConnector> platformConnector_ = MakeTlsConnector();
  RecordingConnector connector_{*platformConnector_};
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
  RecordingDialogs dialogs_;
  ConnectionTest test_{connector_, *judge_, dialogs_};
};

// Cases that need no server: the key file, the port and the failures to connect.
using ConnectionTestKeyFileTest = ConnectionTestFixture;

// An empty path and a folder are treated like a missing file. The path goes into the message
// unchanged, so an empty one leaves two blanks in a row.
TEST_F(ConnectionTestKeyFileTest, NoFileAtThePathShowsThePath) {
  const std::string missing = scratch_ + kPathSeparator + "missing.key";
  for (const std::string& path : {std::string(), missing, scratch_}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Test(path));
    EXPECT_THAT(dialogs_.shown, ElementsAre(Error("Soubor " + path + " neexistuje")));
  }
  EXPECT_THAT(connector_.ports, IsEmpty());
}

// A plain text in place of a cipher text throws out of TestConnection instead of becoming a
// dialog, so the caller has to be ready for CipherError.
TEST_F(ConnectionTestKeyFileTest, KeyFileThatDoesNotDecipherIsNotCaught) {
  const std::string path = scratch_ + kPathSeparator + "plain.key";
  std::ofstream(Utf8Path(path), std::ios::binary) << "Host=127.0.0.1\r\n";
  EXPECT_THROW(test_.TestConnection(path), crypt::CipherError);
  EXPECT_THAT(dialogs_.shown, IsEmpty());
  EXPECT_THAT(connector_.ports, IsEmpty());
}

// The first pin is well formed and the second isn't: one bad line is enough to stop the test
// before any connection is tried.
TEST_F(ConnectionTestKeyFileTest, MalformedPinConnectsNowhere) {
  EXPECT_FALSE(Test(KeyFile({"Host=127.0.0.1", "Port=990", "User=u", "Pswd=p",
                             "CertSha256=" + std::string(64, 'a'), "CertSha256=abc"})));
  EXPECT_THAT(dialogs_.shown,
              ElementsAre(Error("Invalid CertSha256 line: not 64 hexadecimal digits")));
  EXPECT_THAT(connector_.ports, IsEmpty());
}

// A value that isn't a whole number falls back to port 21, while a number that can't be a port,
// such as 0 or 70000, is an error and connects nowhere. Names match in any case and the first line
// wins. In "Port=1=2" the value is "1=2", which is no number, so 21 is used.
TEST_F(ConnectionTestKeyFileTest, PortLineChoosesThePort) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::uint16_t> ports;  // the connection made, if any
    std::vector<std::string> shown;    // when no connection is made
  };
  const std::vector<Case> cases = {
      {"NoPortLine", {"Host=127.0.0.1"}, {21}, {}},
      {"NotANumber", {"Host=127.0.0.1", "Port=ftp"}, {21}, {}},
      {"Empty", {"Host=127.0.0.1", "Port="}, {21}, {}},
      {"NotWhole", {"Host=127.0.0.1", "Port=21.5"}, {21}, {}},
      {"FirstLineOfTheNameInAnyCase", {"Host=127.0.0.1", "PORT=1", "Port=2"}, {1}, {}},
      {"ValueAfterTheFirstEquals", {"Host=127.0.0.1", "Port=1=2"}, {21}, {}},
      {"OutOfRange", {"Host=127.0.0.1", "Port=70000"}, {}, {Error("Invalid port 70000")}},
      {"Zero", {"Host=127.0.0.1", "Port=0"}, {}, {Error("Invalid port 0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Test clears the dialogs but not the ports, which would otherwise pile up from case to case.
    connector_.ports.clear();
    EXPECT_FALSE(Test(KeyFile(c.lines)));
    EXPECT_THAT(connector_.ports, ElementsAreArray(c.ports));
    // Once a connection is tried, the message depends on what the machine has on that port, so the
    // text is compared just for the cases that never get that far.
    if (c.ports.empty()) {
      EXPECT_THAT(dialogs_.shown, ElementsAreArray(c.shown));
    }
  }
}

TEST_F(ConnectionTestKeyFileTest, ConnectionThatCannotBeMadeShowsItsCode) {
  // Port 1 is a privileged port that nothing on a test machine listens on.
  EXPECT_FALSE(Test(KeyFile({"Host=127.0.0.1", "Port=1"})));
  EXPECT_THAT(dialogs_.shown,
              ElementsAre(Error("Connection failed (error code is " +
                                std::to_string(test::ConnectionRefusedCode()) + ")")));

  // The resolver's own code, which is no socket error code.
  EXPECT_FALSE(Test(KeyFile({"Host=no-such-host.invalid", "Port=21"})));
  // The code differs between systems, so the shape of the message is checked, and that the code
  // isn't 0, which would read as no error.
  EXPECT_THAT(dialogs_.shown,
              ElementsAre(AllOf(StartsWith("error: Connection failed (error code is "),
                                EndsWith(")"), Not(HasSubstr("is 0)")))));
  EXPECT_FALSE(test_.Connected());
}

// With no Host line there is nothing to connect to, and the message carries no error code.
TEST_F(ConnectionTestKeyFileTest, NoHostIsTheClientsOwnError) {
  EXPECT_FALSE(Test(KeyFile({"Port=21", "User=u", "Pswd=p"})));
  EXPECT_THAT(dialogs_.shown, ElementsAre(Error("No server address given")));
}

TEST(FtpsClientWithoutConnection, CommandsThrowNotConnectedError) {
  const auto connector = MakeTlsConnector();
  // The overrides may stay private, since they are called through the base class, if at all.
  class : public TlsObserver {
    void OnCertificate(const Certificate&, const std::vector<Certificate>&) override {}
    void OnTlsError(int, bool, bool) override {}
  } observer;
  FtpsClient client(*connector, observer);
  // The client was never opened. Both calls must throw NotConnectedError rather than wait for a
  // reply that can't come.
  EXPECT_THROW(client.SendCommand("PROT P", {200}), NotConnectedError);
  EXPECT_THROW(client.Login("user", "secret"), NotConnectedError);
}

// Against the real vsftpd servers.
class ConnectionTestServersTest : public ConnectionTestFixture {
 protected:
  // Mixes upper and lower case in the names and adds a second, wrong password line. A login
  // succeeds only if names match in any case and the first of two equal names counts.
  std::string ServerKeyFile(const std::string& portName, const std::string& password) {
    return KeyFile({"HOST=127.0.0.1", "port=" + servers_.at(portName),
                    "User=" + servers_.at("FTP_USER"), "pswd=" + password, "Pswd=wrong"});
  }

  std::map<std::string, std::string> servers_ = test::ReadServersEnv();
};

// Success leaves the connection open on purpose of the interface: Connected() stays true after
// TestConnection has returned.
TEST_F(ConnectionTestServersTest, LogsInAndLeavesTheConnectionOpen) {
  EXPECT_TRUE(Test(ServerKeyFile(FTPVARTO_TEST_SERVER, servers_.at("FTP_PASSWORD"))));
  EXPECT_THAT(dialogs_.shown, IsEmpty());
  EXPECT_TRUE(test_.Connected());
}

// A refused login ends the test but not the connection, so false from TestConnection doesn't mean
// that the client is disconnected.
TEST_F(ConnectionTestServersTest, WrongPasswordIsAnUnacceptedReply) {
  EXPECT_FALSE(Test(ServerKeyFile(FTPVARTO_TEST_SERVER, "wrong")));
  EXPECT_THAT(dialogs_.shown, ElementsAre(Error("Unaccepted server reply (error code is 530)")));
  EXPECT_TRUE(test_.Connected());
}

// One test after the other on one object: each starts its certificate check
// afresh.
TEST_F(ConnectionTestServersTest, CertificateThatFailsBothChecksIsWarnedOfAndAccepted) {
  struct Case {
    const char* portName;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      // Only the server's own certificate comes, from a CA the system does not trust.
      {"PORT_CHAIN", {kWarning}},
      // Not seen already: the certificates of the test before are forgotten.
      {"PORT_CHAIN", {kWarning}},
      // Self-signed and within its dates.
      {FTPVARTO_TEST_SERVER, {}},
      {"PORT_EXPIRED", {kWarning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portName);
    // True in every case: the warning informs the user and doesn't refuse the server.
    EXPECT_TRUE(Test(ServerKeyFile(c.portName, servers_.at("FTP_PASSWORD"))));
    EXPECT_THAT(dialogs_.shown, ElementsAreArray(c.shown));
  }
}

// Against the scripted server.
class ConnectionTestScriptedTest : public ConnectionTestFixture {
 protected:
  // The port is asked of the scripted server, and the user and password are those that the
  // expected transcripts spell out.
  std::string ScriptedKeyFile() {
    return KeyFile({"Host=127.0.0.1", "Port=" + std::to_string(server_.FtpsPort()), "User=user",
                    "Pswd=secret"});
  }

  test::ScriptedServer server_ = test::ScriptedServer::FromEnvironmentFile();
};

constexpr std::chrono::seconds kTranscriptTimeout{30};

// The server's side of a login up to the reply to FEAT. Scripts are put together from this part
// and kProtection, so the order here is the order in which the client must send its commands.
constexpr char kLogin[] =
    "send 220 ready\n"
    "expect USER\n"
    "send 331 password please\n"
    "expect PASS\n"
    "send 230 in\n"
    "expect FEAT\n"
    "send 211 End\n";

// Follows kLogin where the client goes on to ask for protected data connections.
constexpr char kProtection[] =
    "expect PBSZ\n"
    "send 200 PBSZ=0\n"
    "expect PROT\n"
    "send 200 protected\n";

// One 120 greeting is waited out, a second one is an error. A 230 reply to USER skips PASS.
// Refusals of FEAT and PBSZ are ignored, but a refused PROT fails the test. A bad greeting is
// reported as an invalid reply, a refused command as an unaccepted one.
TEST_F(ConnectionTestScriptedTest, RepliesDecideTheResultAndTheText) {
  struct Case {
    const char* name;
    std::string script;
    bool result;
    std::vector<std::string> shown;
    std::vector<std::string> transcript;
  };
  // What the client sends in a complete test; PROT P is the last command, and no QUIT follows.
  const std::vector<std::string> full = {"USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P"};
  const std::vector<Case> cases = {
      {"LoggedIn", std::string(kLogin) + kProtection, true, {}, full},
      {"Greeting120Then220", std::string("send 120 soon\n") + kLogin + kProtection, true, {}, full},
      {"User230SendsNoPass",
       std::string("send 220 ready\nexpect USER\nsend 230 in\nexpect FEAT\nsend 211 End\n") +
           kProtection,
       true,
       {},
       {"USER user", "FEAT", "PBSZ 0", "PROT P"}},
      {"FeatAndPbszRefusalsIgnored",
       "send 220 ready\nexpect USER\nsend 331 pw\nexpect PASS\nsend 230 in\nexpect FEAT\n"
       "send 502 no\nexpect PBSZ\nsend 500 no\nexpect PROT\nsend 200 protected\n",
       true,
       {},
       full},
      {"ProtRefused",
       std::string(kLogin) + "expect PBSZ\nsend 200 PBSZ=0\nexpect PROT\nsend 503 PBSZ first\n",
       false,
       {Error("Unaccepted server reply (error code is 503)")},
       full},
      {"UserRefused",
       "send 220 ready\nexpect USER\nsend 530 not you\n",
       false,
       {Error("Unaccepted server reply (error code is 530)")},
       {"USER user"}},
      {"Greeting421",
       "send 421 too many users\n",
       false,
       {Error("Invalid server reply (error code is 421)")},
       {}},
      {"Greeting120Twice",
       "send 120 soon\nsend 120 still\n",
       false,
       {Error("Invalid server reply (error code is 120)")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Load(c.script);
    EXPECT_EQ(Test(ScriptedKeyFile()), c.result);
    EXPECT_THAT(dialogs_.shown, ElementsAreArray(c.shown));
    // Whatever the result, the connection stays until the next test.
    EXPECT_TRUE(test_.Connected());
    // Shows where the client stopped: after a refused USER neither PASS nor any later command may
    // appear.
    EXPECT_THAT(server_.Transcript(kTranscriptTimeout), ElementsAreArray(c.transcript));
  }
}

// One matching pin among several is enough, as when a certificate is being replaced and both are
// listed. When none matches, the message names the fingerprint the server did show.
TEST_F(ConnectionTestScriptedTest, PinsAreCheckedBeforeUser) {
  const std::string self = test::Fingerprint("SELF_SIGNED_SHA256");
  // Well formed, 64 hexadecimal digits, so it gets past the check of the line and fails in the
  // comparison with the certificate.
  const std::string other = std::string(64, 'd');
  struct Case {
    const char* name;
    std::vector<std::string> pins;
    bool result;
    std::vector<std::string> shown;
    std::vector<std::string> transcript;
  };
  const std::vector<Case> cases = {
      {"Pinned", {self}, true, {}, {"USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P"}},
      {"Rotation",
       {other, self},
       true,
       {},
       {"USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P"}},
      {"Mismatch",
       {other},
       false,
       {Error("Server certificate does not match the pinned fingerprint: " + self)},
       {"CLOSED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"Host=127.0.0.1", "Port=" + std::to_string(server_.FtpsPort()),
                                   "User=user", "Pswd=secret"};
    // Each pin gets a line of its own; unlike Port or Pswd, a repeated name adds to the earlier
    // one here.
    for (const std::string& pin : c.pins) lines.push_back("CertSha256=" + pin);
    server_.Load(std::string(kLogin) + kProtection);
    EXPECT_EQ(Test(KeyFile(lines)), c.result);
    EXPECT_THAT(dialogs_.shown, ElementsAreArray(c.shown));
    // In the mismatch case "CLOSED" stands alone: the client hung up before it sent the user name
    // or the password.
    EXPECT_THAT(server_.Transcript(kTranscriptTimeout), ElementsAreArray(c.transcript));
  }
}

// The second test goes to another server, which forces the first connection to end. The first
// server sees it close straight after PROT P, with no QUIT before it.
TEST_F(ConnectionTestScriptedTest, NextTestDropsTheConnectionWithoutQuit) {
  const auto servers = test::ReadServersEnv();
  // silent records every line until the client closes.
  server_.Load(std::string(kLogin) + kProtection + "silent\n");
  EXPECT_TRUE(Test(ScriptedKeyFile()));
  const std::string vsftpdPort = servers.at(FTPVARTO_TEST_SERVER);
  EXPECT_TRUE(
      Test(KeyFile({"Host=127.0.0.1", "Port=" + vsftpdPort, "User=" + servers.at("FTP_USER"),
                    "Pswd=" + servers.at("FTP_PASSWORD")})));
  EXPECT_THAT(server_.Transcript(kTranscriptTimeout),
              ElementsAre("USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P", "CLOSED"));
  // One connection for each test, in the order they were run; nothing is tried a second time.
  EXPECT_THAT(connector_.ports, ElementsAre(server_.FtpsPort(), std::stoi(vsftpdPort)));
}

TEST_F(ConnectionTestScriptedTest, ServerThatDropsTheHandshakeCannotNegotiate) {
  // With no script loaded the scripted server closes each connection at once.
  EXPECT_FALSE(Test(ScriptedKeyFile()));
  // A handshake cut short has a text of its own, without the error code that a refused connection
  // shows.
  EXPECT_THAT(dialogs_.shown, ElementsAre(Error("Server cannot perform SSL/TLS negotiation")));
}

}  // namespace
}  // namespace varto
