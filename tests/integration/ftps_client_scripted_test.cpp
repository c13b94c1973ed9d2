// The client against our scripted FTPS server, for replies no real server
// gives: each case checks the outcome and the commands the server received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/ftp/ftps_client.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Plays fixed server replies to FtpsClient, and in the last tests to a whole FtpConnection, and
// compares the error text, the names or bytes received and the commands the server recorded. Run
// is the usual path: it loads a script, opens a client, performs the test's action, turns an
// exception into text and fetches the transcript once the client is gone. Many tests are tables
// whose rows build their script from the shared login pieces, with a new Load for each row. Tests
// that need their own deadline or settings load the script and build the connection themselves.
class RecordingObserver final : public TlsObserver {
 public:
  void OnCertificate(const Certificate&, const std::vector<Certificate>&) override {}
  void OnTlsError(int code, bool fatal, bool remote) override {
    errors.push_back({code, fatal, remote});
  }
  struct Error {
    int code;
    bool fatal;
    bool remote;
  };
  std::vector<Error> errors;
};

// Stops after the FEAT command, so whatever a script appends has to begin with the answer to FEAT:
// kFeaturesWithSize, or "send 502 no" for a server without features.
constexpr char kLogin[] =
    "send 220 ready\n"
    "expect USER user\n"
    "send 331 password please\n"
    "expect PASS secret\n"
    "send 230 in\n"
    "expect FEAT\n";

// A multi-line reply: "211-" opens it and "211 " ends it. The feature lines between start with a
// space, and SIZE has one after it too, which must not keep the client from recognising it.
constexpr char kFeaturesWithSize[] =
    "send 211-Features:\n"
    "send  MDTM\n"
    "send  SIZE \n"
    "send 211 End\n";

// The lines are filled as they arrive, so they can hold names even when error is set.
struct Outcome {
  std::string error;  // empty when the action succeeded
  std::vector<std::string> transcript;
  std::vector<std::string> lines;
};

class FtpsClientScriptedTest : public testing::Test {
 protected:
  // Opens a client to the scripted server and runs the action on it.
  Outcome Run(const std::string& script, const std::function<void(FtpsClient&)>& action) {
    server_.Load(script);
    Outcome outcome;
    {
      // The enclosing block destroys the client before the transcript is fetched, also when the
      // action failed halfway.
      FtpsClient client(*connector_, observer_);
      // Points into this call's outcome, so List may be used only from inside the action.
      listed_ = &outcome.lines;
      try {
        // Stands inside the try, so that a failure to connect ends up in the outcome just like a
        // failure of the action.
        client.Open("127.0.0.1", server_.FtpsPort());
        action(client);
      } catch (const std::exception& error) {
        outcome.error = error.what();
      }
    }
    // Waits longer than the client's own timeout of 20 s, which one of the scripts uses up
    // completely.
    outcome.transcript = server_.Transcript(std::chrono::seconds(30));
    return outcome;
  }

  // NLST, each name kept in the outcome as it arrives, also before an error.
  FtpsClient::ListingSummary List(FtpsClient& client) {
    // Each line is stored at once instead of after the call, so the lines before an exception can
    // still be counted.
    return client.ReadListing([this](const std::string& line) { listed_->push_back(line); });
  }

  test::ScriptedServer server_ = test::ScriptedServer::FromEnvironmentFile();
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  RecordingObserver observer_;
  std::vector<std::string>* listed_ = nullptr;
};

// Has the signature of an action, so it can be handed to Run directly as well as called at the
// start of a longer one.
void Login(FtpsClient& client) { client.Login("user", "secret"); }

TEST_F(FtpsClientScriptedTest, OpenKeepsTheServersOwnCertificate) {
  std::optional<Certificate> server;
  const Outcome outcome = Run("send 220 ready\n", [&](FtpsClient& client) {
    // A second client that was never opened has no certificate to give, even while another one is
    // connected.
    EXPECT_FALSE(FtpsClient(*connector_, observer_).ServerCertificate());
    // Copied out of the action, because the client no longer exists when Run returns.
    server = client.ServerCertificate();
  });
  EXPECT_EQ(outcome.error, "");
  ASSERT_TRUE(server);
  EXPECT_EQ(DescribeCertificate(*server).sha256, test::Fingerprint("SELF_SIGNED_SHA256"));
}

TEST_F(FtpsClientScriptedTest, LoginFollowsTheGreetingUserAndFeatureReplies) {
  struct Case {
    const char* name;
    std::string script;
    std::string error;
    std::vector<std::string> transcript;
    bool hasSize;
  };
  // The rows cover preliminary, short, refused, split and oversized replies. In
  // ReplySplitAcrossReads the pieces " SI" and "ZE" must join into one SIZE line. In
  // ClosedMidReply the "220-" line opens a multi-line reply, and the bare "220" cut off by the
  // close does not finish it. In FloodedReply each line has 8004 characters, below the 8192 of the
  // line limit; eight of them make 64032, and the ninth passes the 65536 allowed for a whole
  // reply.
  const std::vector<Case> cases = {
      {"Greeting120Then220",
       std::string("send 120 wait a moment\n") + kLogin + kFeaturesWithSize,
       "",
       {"USER user", "PASS secret", "FEAT"},
       true},
      {"Greeting421", "send 421 too many users\n", "Unexpected reply to connect: 421", {}, false},
      {"User230SendsNoPass",
       "send 220 ready\nexpect USER\nsend 230 no password needed\nexpect FEAT\nsend 502 no\n",
       "",
       {"USER user", "FEAT"},
       false},
      {"PassRefused",
       "send 220 ready\nexpect USER\nsend 331 pw\nexpect PASS\nsend 530 wrong\n",
       "Unexpected reply to PASS: 530 wrong",
       {"USER user", "PASS secret"},
       false},
      {"Feat502",
       std::string(kLogin) + "send 502 not here\n",
       "",
       {"USER user", "PASS secret", "FEAT"},
       false},
      {"FeatOddReplyIgnored",
       std::string(kLogin) + "send 333 odd\n",
       "",
       {"USER user", "PASS secret", "FEAT"},
       false},
      {"ReplySplitAcrossReads",
       "send-split 5 220 ready after a pause\nexpect USER\nsend-split 2 230 ok\nexpect FEAT\n"
       "send-raw 211-Features:\\r\\n SI\nsend-raw ZE\\r\\n211 End\\r\\n\n",
       "",
       {"USER user", "FEAT"},
       true},
      {"ClosedMidReply",
       "send-raw 220-hello\\r\\n220\nclose\n",
       "Connection closed by server",
       {},
       false},
      {"EndlessLine", "endless-line\n", "Reply line longer than 8192 bytes", {"CLOSED"}, false},
      // 80 MB in one reply of lines within the line limit.
      {"FloodedReply",
       "send-lines 10000 220-" + std::string(8000, 'x') + "\n",
       "Reply longer than 65536 bytes",
       {"CLOSED"},
       false},
      {"NotAReply", "send hello there\n", "Invalid reply from server: hello there", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays false when Login throws, which is why the failing rows expect false.
    bool hasSize = false;
    const Outcome outcome = Run(c.script, [&](FtpsClient& client) {
      Login(client);
      hasSize = client.ServerHasSize();
    });
    // Success needs the exact comparison: every string contains the empty one, so HasSubstr would
    // accept any error here.
    if (c.error.empty()) {
      EXPECT_EQ(outcome.error, "");
    } else {
      EXPECT_THAT(outcome.error, HasSubstr(c.error));
    }
    EXPECT_THAT(outcome.transcript, ElementsAreArray(c.transcript));
    EXPECT_EQ(hasSize, c.hasSize);
  }
}

TEST_F(FtpsClientScriptedTest, PasvRepliesThatNameNoUsablePortFail) {
  // A PASV reply gives the port as two bytes, p1 * 256 + p2. The rows are a reply without numbers,
  // one giving port 0, one with 256, which does not fit into a byte, and one with five numbers
  // instead of six.
  for (const char* reply :
       {"227 nonsense", "227 (127,0,0,1,0,0)", "227 (127,0,0,1,256,0)", "227 (127,0,0,1,{p1})"}) {
    SCOPED_TRACE(reply);
    const Outcome outcome =
        Run(std::string(kLogin) + "send 502 no\nexpect TYPE A\nsend 200 ok\nexpect PASV\n" +
                "pasv-raw " + reply + "\n",
            [](FtpsClient& client) {
              Login(client);
              client.ListNames();
            });
    EXPECT_THAT(outcome.error, HasSubstr("Invalid reply to PASV"));
  }
}

// Only the port is taken from the reply. The listing can arrive only if the client connects to the
// address of its control connection, 127.0.0.1.
TEST_F(FtpsClientScriptedTest, DataGoesToTheControlPeerWhateverHostPasvNames) {
  // 192.0.2.1 is a documentation address: reaching it would fail.
  const Outcome outcome = Run(std::string(kLogin) +
                                  "send 502 no\nexpect TYPE A\nsend 200 ok\nexpect PASV\n"
                                  "pasv-raw 227 Entering Passive Mode (192,0,2,1,{p1},{p2})\n"
                                  "expect NLST\nsend 150 here\n"
                                  "data a.xml\\r\\nb.TXT\\n\\r\\n c.pdf\n"
                                  "send 226 done\n",
                              [this](FtpsClient& client) {
                                Login(client);
                                List(client);
                              });
  EXPECT_EQ(outcome.error, "");
  // CRLF and a bare LF both end a line, an empty line is passed on as an empty name, a leading
  // space belongs to the name, and the last line counts without an end.
  EXPECT_THAT(outcome.lines, ElementsAre("a.xml", "b.TXT", "", " c.pdf"));
}

// Past 4 MiB or 100 000 names the rest is counted and left for a later run;
// a line that is no name, or a listing that does not end, is an error.
TEST_F(FtpsClientScriptedTest, AListingBeyondItsLimitsIsCutOrRefused) {
  struct Case {
    const char* name;
    std::string data;  // the data action
    std::string error;
    // Compared for the failing rows too: lines delivered before the error stay delivered.
    std::size_t lines;  // received before the end
    std::uint64_t unread;
  };
  // Exactly at the limit for one line; the rows that add a single character must fail.
  const std::string longest(8192, 'x');
  // Lines of 302 bytes with their ends: 13888 fit into 4 MiB.
  constexpr std::uint64_t kLongLine = 302;
  // 13888 lines of 302 bytes are 4194176 bytes, 128 short of 4 MiB, so the next line no longer
  // fits. TooManyBytes leaves 6112 lines unread, 1845824 bytes. In TooManyNames the 13 bytes are
  // the one line past 100000, with its end. NoEnd sends 274820000 bytes, of which 270625824 lie
  // past the limits, more than the 268435456 the client is willing to read and drop.
  const Case cases[] = {
      {"LongestLine", "data " + longest + "\\r\\n", "", 1, 0},
      {"LongestLastLineWithoutEnd", "data-endless 8192", "", 1, 0},
      {"LineTooLong", "data " + longest + "x\\r\\n", "Listing line longer than 8192 bytes", 0, 0},
      {"LastLineTooLong", "data-endless 8193", "Listing line longer than 8192 bytes", 0, 0},
      {"MostNames", "data-names 100000", "", 100000, 0},
      {"TooManyNames", "data-names 100001", "", 100000, 13},
      {"MostBytes", "data-long-names 13888 300", "", 13888, 0},
      {"TooManyBytes", "data-long-names 20000 300", "", 13888, (20000 - 13888) * kLongLine},
      {"NoEnd", "data-long-names 910000 300",
       "Listing of more than 268435456 bytes past its limits", 13888, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled by the action, since Run returns only the outcome. It keeps its initial state when
    // List throws, so it is compared only for rows without an error.
    FtpsClient::ListingSummary summary;
    const Outcome outcome = Run(std::string(kLogin) +
                                    "send 502 no\nexpect TYPE A\nsend 200 ok\nexpect PASV\npasv\n"
                                    "expect NLST\nsend 150 here\n" +
                                    c.data + "\nsend 226 done\n",
                                [&](FtpsClient& client) {
                                  Login(client);
                                  summary = List(client);
                                });
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.lines.size(), c.lines);
    if (c.error.empty()) {
      EXPECT_EQ(summary.names, c.lines);
      EXPECT_EQ(summary.bytesLeftUnread, c.unread);
    }
  }
}

TEST_F(FtpsClientScriptedTest, ReceiveSendsSizeOnlyWhenTheServerNamesIt) {
  // Sets the order the client has to keep: type, passive mode, then SIZE if the server has it,
  // then RETR.
  const std::string retr = "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\n";
  std::string received;
  // Used for both runs. The callback appends to the shared string, so that has to be cleared in
  // between, or the second run would end with "abcabc".
  const auto receive = [&](FtpsClient& client) {
    Login(client);
    client.ReceiveFile("a.xml", [&](std::string_view bytes) { received += bytes; });
  };
  // A final reply that comes before the data connection closes is kept.
  Outcome outcome = Run(std::string(kLogin) + kFeaturesWithSize + retr +
                            "expect SIZE a.xml\nsend 213 3\nexpect RETR a.xml\n"
                            "send 150 here\nsend 226 done\ndata abc\n",
                        receive);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(received, "abc");
  EXPECT_THAT(outcome.transcript, ElementsAre("USER user", "PASS secret", "FEAT", "TYPE I", "PASV",
                                              "SIZE a.xml", "RETR a.xml"));

  received.clear();
  // With FEAT refused the script goes from PASV straight to RETR, and a SIZE sent anyway would
  // show up in the transcript.
  outcome = Run(std::string(kLogin) + "send 502 no\n" + retr +
                    "expect RETR a.xml\nsend 150 here\ndata abc\nsend 226 done\n",
                receive);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(received, "abc");
  EXPECT_THAT(outcome.transcript,
              ElementsAre("USER user", "PASS secret", "FEAT", "TYPE I", "PASV", "RETR a.xml"));
}

TEST_F(FtpsClientScriptedTest, TransferFailuresEndTheOperation) {
  struct Case {
    const char* name;
    std::string script;
    std::string error;
  };
  // The common start announces SIZE, so each row has to answer that command before RETR.
  const std::string retr =
      std::string(kLogin) + kFeaturesWithSize + "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\n";
  // A 550 to SIZE is no failure: the client goes on without a size, and in RetrRefused the error
  // comes from RETR. The announced size is checked against the bytes received in both directions,
  // 3 of 10 and 3 where 2 were promised, although the server ends with 226 both times.
  // FinalReplyRefused has no size to compare, so the 451 alone makes the transfer fail.
  for (const Case& c : {
           Case{"RetrRefused",
                retr + "expect SIZE\nsend 550 no\nexpect RETR\nsend 550 no such file\n",
                "Unexpected reply to RETR a.xml: 550 no such file"},
           Case{"ShorterThanSize",
                retr + "expect SIZE\nsend 213 10\nexpect RETR\nsend 150 here\ndata abc\n"
                       "send 226 done\n",
                "File a.xml incomplete: 3 of 10 bytes received"},
           Case{"LongerThanSize",
                retr + "expect SIZE\nsend 213 2\nexpect RETR\nsend 150 here\ndata abc\n"
                       "send 226 done\n",
                "File a.xml longer than the 2 bytes SIZE announced"},
           Case{"FinalReplyRefused",
                retr + "expect SIZE\nsend 550 no\nexpect RETR\nsend 150 here\ndata abc\n"
                       "send 451 local error\n",
                "Unexpected reply to RETR a.xml: 451 local error"},
       }) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.script, [](FtpsClient& client) {
      Login(client);
      client.ReceiveFile("a.xml", [](std::string_view) {});
    });
    EXPECT_THAT(outcome.error, HasSubstr(c.error));
  }
}

TEST_F(FtpsClientScriptedTest, UploadEndsWithATlsCloseAlert) {
  const std::string data(100000, 'u');
  bool sent = false;
  const Outcome outcome = Run(std::string(kLogin) +
                                  "send 502 no\nexpect TYPE I\nsend 200 ok\nexpect PASV\npasv\n"
                                  "expect STOR b.txt\nsend 150 go\ndata-receive\nsend 226 done\n",
                              [&](FtpsClient& client) {
                                Login(client);
                                // Delivers everything in the first call and 0 in the second, which
                                // ends the upload. The copy needs a buffer of at least 100000
                                // bytes.
                                client.SendFile("b.txt", [&](std::span<char> buffer) {
                                  if (sent) return std::size_t{0};
                                  sent = true;
                                  std::copy(data.begin(), data.end(), buffer.begin());
                                  return data.size();
                                });
                              });
  EXPECT_EQ(outcome.error, "");
  // The byte count shows that everything arrived. The close_notify alert is how TLS tells a
  // finished stream from one that was cut off.
  EXPECT_THAT(outcome.transcript, testing::Contains("DATA 100000 bytes close_notify=yes"));
}

// The data connection's TLS hello goes out with the transfer command, not a
// round trip later after the 125/150: this server answers only once the
// hello has come.
TEST_F(FtpsClientScriptedTest, TheDataConnectionsHelloComesWithTheTransferCommand) {
  // The script of a row is split in two: commands runs up to the transfer command, data follows
  // the 150, and the wait for the hello is put between them.
  struct Case {
    const char* name;
    std::string commands;
    std::string data;
    std::function<void(FtpsClient&)> transfer;
    std::string received;
    std::vector<std::string> transcript;
  };
  const std::string pasv = "send 200 ok\nexpect PASV\npasv\n";
  std::string received;
  const Case cases[] = {
      {"RETR",
       "expect TYPE I\n" + pasv + "expect RETR a.xml\n",
       "data abc\n",
       [&](FtpsClient& client) {
         client.ReceiveFile("a.xml", [&](std::string_view bytes) { received += bytes; });
       },
       "abc",
       {"USER user", "PASS secret", "FEAT", "TYPE I", "PASV", "RETR a.xml"}},
      {"STOR",
       "expect TYPE I\n" + pasv + "expect STOR b.txt\n",
       "data-receive\n",
       [](FtpsClient& client) {
         bool sent = false;
         // std::exchange returns the old value, so the first call sees false and sends one byte,
         // and the second sees true and returns 0 to end the upload.
         client.SendFile("b.txt", [&](std::span<char> buffer) {
           if (std::exchange(sent, true)) return std::size_t{0};
           buffer[0] = 'u';
           return std::size_t{1};
         });
       },
       "",
       {"USER user", "PASS secret", "FEAT", "TYPE I", "PASV", "STOR b.txt",
        "DATA 1 bytes close_notify=yes"}},
      {"NLST",
       "expect TYPE A\n" + pasv + "expect NLST\n",
       "data abc\n",
       [&](FtpsClient& client) { received = client.ListNames().names.at(0); },
       "abc",
       {"USER user", "PASS secret", "FEAT", "TYPE A", "PASV", "NLST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed between rows: the RETR row leaves "abc" behind, while the STOR row expects nothing
    // received.
    received.clear();
    // With data-hello ahead of the 150, a client that held its hello back until the 150 would
    // leave both sides waiting for each other.
    const Outcome outcome = Run(std::string(kLogin) + "send 502 no\n" + c.commands +
                                    "data-hello\nsend 150 here\n" + c.data + "send 226 done\n",
                                [&](FtpsClient& client) {
                                  Login(client);
                                  c.transfer(client);
                                });
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(received, c.received);
    EXPECT_THAT(outcome.transcript, ElementsAreArray(c.transcript));
  }
}

// The server takes P-256 only, as vsftpd does: the data connection's hello
// carries its key share for the group the control connection agreed on, or
// the server would ask again for every file.
TEST_F(FtpsClientScriptedTest, TheDataConnectionsKeyShareIsTheControlConnectionsGroup) {
  std::string protocol;
  const Outcome outcome = Run(std::string(kLogin) +
                                  "send 502 no\nexpect TYPE A\nsend 200 ok\nexpect PASV\npasv\n"
                                  "expect NLST\ndata-key-share\nsend 150 here\ndata abc\n"
                                  "send 226 done\n",
                              [&](FtpsClient& client) {
                                Login(client);
                                // Has to be read while the client is still connected. The expected
                                // transcript line depends on it, as the TLS version is negotiated
                                // and may differ between platforms.
                                protocol = client.SessionFacts().protocol;
                                client.ListNames();
                              });
  EXPECT_EQ(outcome.error, "");
  // 23 is secp256r1 in the TLS registry; a TLS 1.2 hello carries no key share.
  EXPECT_THAT(outcome.transcript,
              testing::Contains(protocol == "TLSv1.3" ? "KEY-SHARE 23" : "KEY-SHARE none"));
}

TEST_F(FtpsClientScriptedTest, SilentServerTimesOut) {
  // Waits out the client's real timeout, so this test takes at least 20 s.
  const Outcome outcome = Run("silent\n", Login);
  EXPECT_THAT(outcome.error, HasSubstr("Timeout of 20 s"));
}

// The limit is for the whole reply: a server that sends it a byte at a time
// does not stretch it.
TEST_F(FtpsClientScriptedTest, AReplyTrickledByteByByteTimesOutAsAWhole) {
  server_.Load("send-trickle 300 220 a greeting that takes its time\n");
  std::string error;
  try {
    std::unique_ptr<TlsStream> stream = connector_->Connect(
        "127.0.0.1", server_.FtpsPort(), Deadline::After(FtpsClient::kSocketTimeout));
    // There is no earlier session to resume, hence the null pointer. Connecting and the handshake
    // get the normal timeout, so that only the reply is measured against 2 s.
    stream->Handshake(Deadline::After(FtpsClient::kSocketTimeout), observer_, nullptr);
    // Takes over the stream, which is therefore gone when the try block is left. That is before
    // the transcript is fetched, where the server is expected to have noted the close.
    FtpControl control(std::move(stream));
    control.Read(Deadline::After(std::chrono::seconds(2)));
  } catch (const NetworkError& failure) {
    error = failure.what();
  }
  EXPECT_EQ(error, "Timeout of 2 s waiting for data from server");
  EXPECT_THAT(server_.Transcript(std::chrono::seconds(30)), ElementsAre("CLOSED"));
}

// After a 150, a data connection whose TLS fails still has the server's final
// reply to come: the next command must get its own.
TEST_F(FtpsClientScriptedTest, AFailedDataConnectionLeavesTheNextCommandItsOwnReply) {
  // All three kinds of transfer are tried, since each one has to read the outstanding final reply
  // after its own failure.
  struct Case {
    const char* name;
    std::string commands;
    std::function<void(FtpsClient&)> transfer;
  };
  const std::string pasv = "send 200 ok\nexpect PASV\npasv\n";
  const Case cases[] = {
      {"RETR", "expect TYPE I\n" + pasv + "expect RETR a.xml\n",
       [](FtpsClient& client) { client.ReceiveFile("a.xml", [](std::string_view) {}); }},
      {"STOR", "expect TYPE I\n" + pasv + "expect STOR b.txt\n",
       [](FtpsClient& client) {
         // Offers no data at all, so the error can come only from the connection and not from the
         // content.
         client.SendFile("b.txt", [](std::span<char>) { return std::size_t{0}; });
       }},
      {"NLST", "expect TYPE A\n" + pasv + "expect NLST\n",
       [](FtpsClient& client) { client.ListNames(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string transferError;
    const Outcome outcome =
        Run(std::string(kLogin) + "send 502 no\n" + c.commands +
                "send 150 here\ndata-drop\nsend 425 Cannot open data connection\n"
                "expect NOOP\nsend 200 fine\n",
            [&](FtpsClient& client) {
              Login(client);
              // The failure is caught inside the action, or Run would end here and NOOP would
              // never be sent. An exception other than NetworkError still reaches outcome.error
              // and fails the row.
              try {
                c.transfer(client);
              } catch (const NetworkError& error) {
                transferError = error.what();
              }
              // Accepts 200 only. If the 425 of the failed transfer were still unread, NOOP would
              // get it as its reply and throw.
              client.SendCommand("NOOP", {200});
            });
    EXPECT_THAT(transferError, HasSubstr("TLS handshake"));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.transcript.back(), "NOOP");
  }
}

TEST_F(FtpsClientScriptedTest, CommandLinesCannotCarryAnotherCommand) {
  const Outcome outcome = Run(std::string(kLogin) + "send 502 no\n", [](FtpsClient& client) {
    Login(client);
    // Sent as it stands, the name would end the first command line and make "DELE b.xml" a second
    // one. The transcript ends at FEAT, so the name is refused before any part of the command goes
    // out.
    client.DeleteFile("a.xml\r\nDELE b.xml");
  });
  EXPECT_THAT(outcome.error, HasSubstr("line break"));
  EXPECT_THAT(outcome.transcript, ElementsAre("USER user", "PASS secret", "FEAT"));
}

// The bytes with those above ASCII (and, for the scripted server's escapes,
// the backslash) as \xNN.
std::string HexEscaped(std::string_view bytes, bool backslashToo) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char c : bytes) {
    // A plain char may be signed; a byte such as 0xED would then be negative and pass the test
    // below as ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && (c != '\\' || !backslashToo)) {
      escaped += c;
    } else {
      // The high and the low four bits become one hex digit each: 0xED gives e and d, written as
      // \xed.
      escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return escaped;
}

// A reply line with names as the server sends it on this platform's wire.
std::string ReplyWithNames(std::string_view utf8) {
  // The doubled backslashes reach the script as the text \r\n, which the server turns into the
  // line end of the reply; the last \n ends the script line itself. Backslashes in the names are
  // escaped too, so that they cannot start an escape of their own.
  return "send-raw " + HexEscaped(ToWireText(utf8), true) + "\\r\\n\n";
}

// A command line with names as the scripted server records it: bytes that
// are not UTF-8 (a Windows-1250 letter at a name's end) as \xNN.
std::string RecordedWithNames(std::string_view utf8) {
  // "CWD denní" stays as it is where the wire carries UTF-8 and becomes "CWD denn\xed" where it
  // carries Windows-1250.
  const std::string wire = ToWireText(utf8);
  return wire == utf8 ? wire : HexEscaped(wire, false);
}

// ConnectFTP's directory steps, which depend on what PWD and CWD answer.
class FixedClock final : public Clock {
 public:
  // The fixed time gives the log file the name that the pin test below opens.
  LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
};

TEST_F(FtpsClientScriptedTest, ConnectFtpConfirmsTheDirectoryByItsLastElement) {
  struct Case {
    const char* name;
    std::string directorySteps;
    // What ConnectFTP returns. Rows that throw expect false, the value the variable starts with.
    bool result;
    std::vector<std::string> commands;
    std::string error;
  };
  // The part of the dialogue before any directory step; it is the same in every row.
  const std::string login = std::string(kLogin) + "send 502 no\nexpect PBSZ 0\nsend 200 ok\n" +
                            "expect PROT P\nsend 200 ok\n";
  // In lower case, although ConnectFTP is asked for "Denní".
  const std::string cwd = RecordedWithNames("CWD denní");
  // Only the last element of the path is compared, ignoring case: "/Out/DENNÍ" matches "Denní", so
  // no CWD is sent. A path without quotes is understood as well. From "/" the client sends CWD and
  // then asks PWD again, and that second answer decides: "/DENNÍ" gives true, while "/jinde" gives
  // false without an exception despite the 250. A refused CWD throws.
  const std::vector<Case> cases = {
      {"AlreadyThereIgnoringCase",
       "expect PWD\n" + ReplyWithNames("257 \"/Out/DENNÍ\" is current"),
       true,
       {"PWD"},
       ""},
      {"UnquotedPwd",
       "expect PWD\n" + ReplyWithNames("257 /out/denní is current"),
       true,
       {"PWD"},
       ""},
      {"RootThenCwdInLowerCase",
       "expect PWD\nsend 257 \"/\"\nexpect CWD\nsend 250 ok\nexpect PWD\n" +
           ReplyWithNames("257 \"/DENNÍ\""),
       true,
       {"PWD", cwd, "PWD"},
       ""},
      {"CwdAcceptedButElsewhere",
       "expect PWD\nsend 257 \"/\"\nexpect CWD\nsend 250 ok\nexpect PWD\nsend 257 \"/jinde\"\n",
       false,
       {"PWD", cwd, "PWD"},
       ""},
      {"CwdRefused",
       "expect PWD\nsend 257 \"/\"\nexpect CWD\nsend 550 no such directory\n",
       false,
       {"PWD", cwd},
       "Unexpected reply to CWD denní: 550 no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that neither the log nor the state files carry over from
    // the one before.
    const std::string logDirectory = test::MakeScratchDirectory();
    const Settings settings = {"LogDirUp=" + logDirectory,
                               "StateDir=" + logDirectory,
                               "LogSizeUp=100000",
                               "UpHost=127.0.0.1",
                               "UpPort=" + std::to_string(server_.FtpsPort()),
                               "UpUser=user",
                               "UpPswd=secret"};
    FixedClock clock;
    test::RecordingSink sink;
    ModeLogs logs(settings, clock, sink);
    const auto judge = MakeCertificateJudge();
    FtpConnection connection(settings, logs, *connector_, *judge, sink, clock);
    connection.UseMode(kModeUp);
    // The script has to be loaded before ConnectFTP, which starts the dialogue.
    server_.Load(login + c.directorySteps);
    bool result = false;
    std::string error;
    try {
      result = connection.ConnectFTP(kModeUp, "Denní");
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // Runs after a failure as well, so the connection is ended before the transcript is fetched.
    connection.DisconnectFTP();
    auto transcript = server_.Transcript(std::chrono::seconds(30));
    EXPECT_EQ(result, c.result);
    // The error text shows the directory in readable form, unlike the transcript, which may hold
    // it as escaped wire bytes.
    EXPECT_EQ(error, c.error);
    std::vector<std::string> expected = {"USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P"};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_THAT(transcript, ElementsAreArray(expected));
  }
}

// The mode's pins checked right after the handshake: no USER goes to a
// server whose certificate no pin names.
TEST_F(FtpsClientScriptedTest, ConnectFtpChecksThePinsBeforeUser) {
  const std::string self = test::Fingerprint("SELF_SIGNED_SHA256");
  // As long as a SHA-256 in hex, 32 bytes or 64 digits, so it is a well-formed pin that merely
  // names another certificate.
  const std::string other = std::string(64, 'e');
  // Names the certificate the server showed, so the text is the same whichever wrong pin is set.
  const std::string mismatch = "Server certificate does not match the pinned fingerprint: " + self;
  struct Case {
    const char* name;
    std::vector<std::string> pinLines;
    std::string error;
  };
  // Several lines with the same key all count, and it is enough that one of them matches, in
  // either position. In the last row the right fingerprint stands under the UP key and does not
  // help in DOWN mode. The wrong one under DOWNCERTSHA256 is still found, so case in the key is
  // ignored; otherwise the row would behave like NoPin and connect.
  const std::vector<Case> cases = {
      {"NoPin", {}, ""},
      {"PinnedAsOpensslPrintsIt",
       {"DownCertSha256=" + test::ReadServersEnv().at("SELF_SIGNED_SHA256")},
       ""},
      {"RotationSecondMatches", {"DownCertSha256=" + other, "DownCertSha256=" + self}, ""},
      {"RotationFirstMatches", {"DownCertSha256=" + self, "DownCertSha256=" + other}, ""},
      {"Mismatch", {"DownCertSha256=" + other}, mismatch},
      {"OnlyTheModesOwnPinsCount", {"UpCertSha256=" + self, "DOWNCERTSHA256=" + other}, mismatch},
  };
  const std::string login = std::string(kLogin) + "send 502 no\nexpect PBSZ 0\nsend 200 ok\n" +
                            "expect PROT P\nsend 200 ok\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string logDirectory = test::MakeScratchDirectory();
    Settings settings = {"LogDirDown=" + logDirectory,
                         "StateDir=" + logDirectory,
                         "LogSizeDown=100000",
                         "DownHost=127.0.0.1",
                         "DownPort=" + std::to_string(server_.FtpsPort()),
                         "DownUser=user",
                         "DownPswd=secret"};
    // The pins are added before the logs and the connection are built from these settings.
    settings.insert(settings.end(), c.pinLines.begin(), c.pinLines.end());
    FixedClock clock;
    test::RecordingSink sink;
    ModeLogs logs(settings, clock, sink);
    const auto judge = MakeCertificateJudge();
    FtpConnection connection(settings, logs, *connector_, *judge, sink, clock);
    connection.UseMode(kModeDown);
    server_.Load(login);
    std::string error;
    try {
      // An empty directory name asks for no directory steps, so the script can end after PROT P.
      EXPECT_TRUE(connection.ConnectFTP(kModeDown, ""));
    } catch (const PinMismatchError& failure) {
      error = failure.what();
    }
    connection.DisconnectFTP();
    EXPECT_EQ(error, c.error);
    const auto transcript = server_.Transcript(std::chrono::seconds(30));
    if (c.error.empty()) {
      EXPECT_THAT(transcript, ElementsAre("USER user", "PASS secret", "FEAT", "PBSZ 0", "PROT P"));
    } else {
      // The closed connection is the only thing the server noted: not even the user name was sent.
      EXPECT_THAT(transcript, ElementsAre("CLOSED"));
      // The refusal must also be found in the mode's log, with the same text as the exception.
      EXPECT_THAT(
          test::LogFileMessages(logDirectory + kPathSeparator + "FTPVartoDOWN_20240305_070902.log"),
          testing::Contains(ToLogText("Chyba protokolu FTP v metodě ConnectFTP:" + mismatch)));
    }
  }
}

}  // namespace
}  // namespace varto
