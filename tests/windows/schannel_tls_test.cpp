// The SChannel TLS layer against a real implicit-TLS vsftpd on loopback.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/base/utf8_path.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"
#include "platform/win/tcp_socket_win.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/integration/scripted_server.hpp"

namespace varto {
namespace {

// Only a bound for a stuck peer; nothing here measures time.
constexpr Milliseconds kTimeout{30000};
constexpr char kLoopback[] = "127.0.0.1";

// Keeps everything the TLS layer reports during a handshake, so that a test can look at it
// afterwards. Each certificate is stored along with the chain passed in the same call, so both
// lists have the same length.
class RecordingObserver final : public TlsObserver {
 public:
  struct Failure {
    int code;
    bool fatal;
    bool remote;
  };
  void OnCertificate(const Certificate& certificate,
                     const std::vector<Certificate>& chain) override {
    certificates.push_back(certificate);
    chains.push_back(chain);
  }
  void OnTlsError(int code, bool fatal, bool remote) override {
    failures.push_back({code, fatal, remote});
  }

  std::vector<Certificate> certificates;
  std::vector<std::vector<Certificate>> chains;
  std::vector<Failure> failures;
};

// Just enough of an FTP client to drive the server: commands and replies.
class ControlConnection {
 public:
  explicit ControlConnection(std::unique_ptr<TlsStream> stream) : stream_(std::move(stream)) {}

  // The whole reply, multi-line ones too; it starts with the code.
  std::string Reply() {
    // A reply ends at a line with the first line's code followed by a space, or with the code
    // alone. For "230-Hello", "230 Done" the code is 230; the hyphen keeps the loop going and the
    // second line ends it. Line ends become a single \n, which callers comparing whole replies
    // rely on.
    std::string reply;
    std::string code;
    for (;;) {
      const std::string line = Line();
      reply += line + "\n";
      if (code.empty()) code = line.substr(0, 3);
      if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') return reply;
      if (line.size() == 3 && line == code) return reply;
    }
  }

  std::string Command(const std::string& line) {
    Send(line);
    return Reply();
  }
  // The deadline is made anew for each call, so the timeout bounds a single read or write and not
  // the whole conversation.
  void Send(const std::string& line) { stream_->Write(line + "\r\n", Deadline::After(kTimeout)); }

  TlsStream& Stream() { return *stream_; }

 private:
  std::string Line() {
    for (;;) {
      const std::size_t end = pending_.find("\r\n");
      // One read may bring several lines or only part of one. What follows the first line end
      // stays in pending_ for the next call, and a line end split over two reads is found once
      // both halves are there.
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return line;
      }
      char buffer[4096];
      const std::size_t count = stream_->Read(buffer, Deadline::After(kTimeout));
      // A read of zero bytes is the end of the stream; without the throw this loop would never
      // end.
      if (count == 0) throw NetworkError("the server closed the control connection");
      pending_.append(buffer, count);
    }
  }

  std::unique_ptr<TlsStream> stream_;
  std::string pending_;
};

// Takes the port from a reply such as "227 Entering Passive Mode (127,0,0,1,156,64).": 156 * 256 +
// 64 = 40000. The address in it is not used, since the tests connect to loopback anyway.
std::uint16_t PassivePort(const std::string& reply) {
  const std::size_t open = reply.find('(');
  if (reply.rfind("227", 0) != 0 || open == std::string::npos) {
    throw std::runtime_error("not a PASV reply: " + reply);
  }
  unsigned parts[6] = {};
  std::istringstream numbers(reply.substr(open + 1));
  char comma = 0;
  // The character read after each number is a comma, and after the sixth the closing bracket.
  for (unsigned& part : parts) numbers >> part >> comma;
  return static_cast<std::uint16_t>(parts[4] * 256 + parts[5]);
}

std::string ReadToEnd(TlsStream& stream) {
  std::string all;
  std::vector<char> buffer(64 * 1024);
  for (std::size_t count; (count = stream.Read(buffer, Deadline::After(kTimeout))) != 0;)
    all.append(buffer.data(), count);
  return all;
}

class SchannelServersTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::map<std::string, std::string> values = test::ReadServersEnv();
    // A missing entry makes at() throw, so the test fails here and not later with an empty login
    // or port 0.
    port_ = static_cast<std::uint16_t>(std::stoul(values.at("PORT_NOREUSE")));
    user_ = values.at("FTP_USER");
    password_ = values.at("FTP_PASSWORD");
  }

  ControlConnection Open(RecordingObserver& observer) {
    std::unique_ptr<TlsStream> stream =
        connector_->Connect(kLoopback, port_, Deadline::After(kTimeout));
    // The server speaks TLS from the first byte, so the handshake comes before the greeting. There
    // is no earlier session to resume, hence the null pointer.
    stream->Handshake(Deadline::After(kTimeout), observer, nullptr);
    ControlConnection control(std::move(stream));
    const std::string greeting = control.Reply();
    if (greeting.rfind("220", 0) != 0) throw std::runtime_error("greeting: " + greeting);
    return control;
  }

  ControlConnection LogIn(RecordingObserver& observer) {
    ControlConnection control = Open(observer);
    // The checks in this method are EXPECT because ASSERT needs a function that returns void.
    EXPECT_EQ(control.Command("USER " + user_).substr(0, 3), "331");
    EXPECT_EQ(control.Command("PASS " + password_).substr(0, 3), "230");
    EXPECT_EQ(control.Command("PBSZ 0").substr(0, 3), "200");
    EXPECT_EQ(control.Command("PROT P").substr(0, 3), "200");
    EXPECT_EQ(control.Command("TYPE I").substr(0, 3), "200");
    return control;
  }

  // PASV, the TCP connection, the command, then the TLS handshake that
  // resumes the control connection's session; the server's 150 comes after.
  std::unique_ptr<TlsStream> OpenData(ControlConnection& control, const std::string& command,
                                      RecordingObserver& observer) {
    const std::uint16_t port = PassivePort(control.Command("PASV"));
    std::unique_ptr<TlsStream> data =
        connector_->Connect(kLoopback, port, Deadline::After(kTimeout));
    control.Send(command);
    // The reference stays good although the ControlConnection was moved on its way out of Open and
    // LogIn: the stream itself lives on the heap and does not move.
    data->Handshake(Deadline::After(kTimeout), observer, &control.Stream());
    const std::string opened = control.Reply();
    if (opened.rfind("150", 0) != 0) throw std::runtime_error(command + ": " + opened);
    return data;
  }

  void Store(ControlConnection& control, const std::string& name, const std::string& bytes) {
    RecordingObserver observer;
    std::unique_ptr<TlsStream> data = OpenData(control, "STOR " + name, observer);
    data->Write(bytes, Deadline::After(kTimeout));
    // The order matters: Shutdown announces the end of the data within TLS, reset closes the
    // connection, and only then is the 226 awaited, which the server sends once the transfer is
    // over.
    data->Shutdown(Deadline::After(kTimeout));
    data.reset();
    EXPECT_EQ(control.Reply().substr(0, 3), "226");
  }

  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::uint16_t port_ = 0;
  std::string user_;
  std::string password_;
};

TEST_F(SchannelServersTest, GreetingArrivesOverTls) {
  RecordingObserver observer;
  ControlConnection control = Open(observer);
  EXPECT_EQ(control.Stream().PeerAddress(), kLoopback);
  EXPECT_TRUE(observer.failures.empty());
}

TEST_F(SchannelServersTest, ObserverGetsTheChainTopMostFirst) {
  RecordingObserver observer;
  ControlConnection control = Open(observer);
  ASSERT_FALSE(observer.certificates.empty());
  const std::vector<Certificate>& chain = observer.chains.front();
  // One call per certificate, in the chain's order, each with the whole chain.
  EXPECT_EQ(observer.certificates, chain);
  for (const std::vector<Certificate>& each : observer.chains) EXPECT_EQ(each, chain);
  // Each certificate is issued by the one before it: the server's own is last.
  const std::unique_ptr<CertificateJudge> judge = MakeCertificateJudge();
  // Walks the neighbouring pairs: with three certificates, 1 is judged against 0 and 2 against 1.
  // A chain of one has no pair to check.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    EXPECT_EQ(judge->JudgeAgainstSeen(chain[i + 1], {chain[i]}), CertificateVerdict::Valid) << i;
  }
  // The test servers' certificates are their own, not trusted by the system.
  EXPECT_EQ(judge->JudgeChain(chain), CertificateVerdict::SelfSigned);
}

TEST_F(SchannelServersTest, ListingOverDataConnectionReadsUntilClosed) {
  RecordingObserver controlObserver;
  ControlConnection control = LogIn(controlObserver);
  // The process id keeps runs that share the server's directory from using the same file.
  const std::string name = "schannel-list-" + std::to_string(::GetCurrentProcessId()) + ".txt";
  Store(control, name, "listed\n");

  RecordingObserver dataObserver;
  std::unique_ptr<TlsStream> data = OpenData(control, "NLST", dataObserver);
  const std::string listing = ReadToEnd(*data);
  data.reset();
  EXPECT_EQ(control.Reply().substr(0, 3), "226");
  // The listing is raw data, so its lines still end in \r\n, unlike those from Reply.
  EXPECT_NE(listing.find(name + "\r\n"), std::string::npos) << listing;
  // The data connection's handshake reports its certificates too, and they are the same ones.
  EXPECT_EQ(dataObserver.certificates, controlObserver.certificates);
  EXPECT_TRUE(dataObserver.failures.empty());
  EXPECT_EQ(control.Command("DELE " + name).substr(0, 3), "250");
}

TEST_F(SchannelServersTest, StoreOfOneMebibyteEndsWithCloseAlert) {
  RecordingObserver observer;
  ControlConnection control = LogIn(observer);
  const std::string name = "schannel-store-" + std::to_string(::GetCurrentProcessId()) + ".bin";
  // A TLS record holds at most 16384 bytes of data, so one mebibyte needs at least 64 records.
  std::string bytes(1024 * 1024, '\0');
  // The first term alone repeats every 256 bytes; i / 251 shifts the pattern, so a lost or swapped
  // block shows. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);

  Store(control, name, bytes);
  EXPECT_EQ(control.Command("SIZE " + name), "213 1048576\n");

  // Read back, to see that the bytes went through whole and in order.
  RecordingObserver dataObserver;
  std::unique_ptr<TlsStream> data = OpenData(control, "RETR " + name, dataObserver);
  const std::string back = ReadToEnd(*data);
  data.reset();
  EXPECT_EQ(control.Reply().substr(0, 3), "226");
  // Compared as a plain truth value, so that a failure prints the size and not a mebibyte of
  // bytes.
  EXPECT_TRUE(back == bytes) << "read back " << back.size() << " bytes";
  EXPECT_EQ(control.Command("DELE " + name).substr(0, 3), "250");
}

// Winsock for the tests' own sockets.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  ~WinsockSession() { ::WSACleanup(); }
};

// Binds to port 0, so the system picks a free port, and hands that port back through the
// parameter. Clients can connect as soon as this returns, even before anybody calls accept.
win::UniqueSocket ListeningSocket(std::uint16_t& port) {
  win::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!socket ||
      ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.Get(), 1) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  int length = sizeof address;
  ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return socket;
}

// A peer on loopback that answers the client's first bytes with a script,
// then waits for the client to hang up.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::string answer)
      : listener_(ListeningSocket(port_)), thread_([this, answer] { Serve(answer); }) {}
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;
  // The thread ends when the client hangs up or nobody connects within the limit. A test therefore
  // declares the peer before its stream: the stream is destroyed first, which closes the
  // connection and lets this join return.
  ~ScriptedPeer() { thread_.join(); }
  std::uint16_t Port() const { return port_; }

 private:
  void Serve(const std::string& answer) {
    fd_set ready{};
    ready.fd_count = 1;
    ready.fd_array[0] = listener_.Get();
    timeval limit{30, 0};
    // Anything but 1 is a timeout or an error. Without this wait, accept could block forever and
    // the join with it.
    if (::select(0, &ready, nullptr, nullptr, &limit) != 1) return;
    const win::UniqueSocket peer(::accept(listener_.Get(), nullptr, nullptr));
    char buffer[4096];
    if (!peer || ::recv(peer.Get(), buffer, sizeof buffer, 0) <= 0) return;
    ::send(peer.Get(), answer.data(), static_cast<int>(answer.size()), 0);
    ::shutdown(peer.Get(), SD_SEND);
    // Reads on until the client closes. Closing the socket with unread bytes in it could reset the
    // connection and cost the client the answer.
    while (::recv(peer.Get(), buffer, sizeof buffer, 0) > 0) {
    }
  }

  // The order of these members matters: Winsock must be up before the socket is made, port_ must
  // exist before ListeningSocket fills it in, and the thread comes last because it uses the
  // listener at once.
  WinsockSession winsock_;
  std::uint16_t port_ = 0;
  win::UniqueSocket listener_;
  std::thread thread_;
};

TEST(SchannelConnectTest, ClosedPortThrows) {
  // The test makes a socket itself before any connector exists, so it needs Winsock started here.
  const WinsockSession winsock;
  std::uint16_t port = 0;
  // A port that was free a moment ago and has nobody listening now.
  ListeningSocket(port).Reset();
  EXPECT_THROW(MakeTlsConnector()->Connect(kLoopback, port, Deadline::After(kTimeout)),
               NetworkError);
}

TEST(SchannelConnectTest, EmptyHostThrows) {
  try {
    // Nothing has to listen on this port: the exact message shows that the missing host was
    // refused, not that a connection failed.
    MakeTlsConnector()->Connect("", 990, Deadline::After(kTimeout));
    FAIL() << "no exception";
  } catch (const NetworkError& error) {
    EXPECT_STREQ(error.what(), "No server address given");
  }
}

// The record's last two bytes are the level, 2 for fatal, and the alert, 0x28 = 40, which the
// observer must get back unchanged. The explicit length of 7 keeps the zero byte from ending the
// string early.
TEST(SchannelConnectTest, AlertFromTheServerIsReportedAsRemote) {
  // A fatal handshake_failure alert (40) in a plaintext TLS 1.2 record.
  ScriptedPeer peer(std::string("\x15\x03\x03\x00\x02\x02\x28", 7));
  std::unique_ptr<TlsStream> stream =
      MakeTlsConnector()->Connect(kLoopback, peer.Port(), Deadline::After(kTimeout));
  RecordingObserver observer;
  try {
    stream->Handshake(Deadline::After(kTimeout), observer, nullptr);
    FAIL() << "no exception";
  } catch (const NetworkError& error) {
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(error.what()).rfind("TLS handshake failed: ", 0), 0u) << error.what();
  }
  ASSERT_EQ(observer.failures.size(), 1u);
  EXPECT_EQ(observer.failures[0].code, 40);
  EXPECT_TRUE(observer.failures[0].fatal);
  EXPECT_TRUE(observer.failures[0].remote);
  EXPECT_TRUE(observer.certificates.empty());
}

TEST(SchannelConnectTest, PlainTextServerFailsTheHandshake) {
  ScriptedPeer peer("220 no TLS here, just plain FTP on this port\r\n");
  std::unique_ptr<TlsStream> stream =
      MakeTlsConnector()->Connect(kLoopback, peer.Port(), Deadline::After(kTimeout));
  RecordingObserver observer;
  try {
    stream->Handshake(Deadline::After(kTimeout), observer, nullptr);
    FAIL() << "no exception";
  } catch (const NetworkError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("TLS handshake failed: ", 0), 0u) << error.what();
  }
  // The peer sent no alert, so nothing may be blamed on it. How many failures are reported is left
  // open.
  for (const RecordingObserver::Failure& failure : observer.failures) EXPECT_FALSE(failure.remote);
}

// The record announces 4 bytes: the type 255 and a three-byte length of zero.
TEST(SchannelConnectTest, GarbledHandshakeIsALocalFailure) {
  // A whole handshake record holding a message of an unknown type (255).
  ScriptedPeer peer(std::string("\x16\x03\x03\x00\x04\xff\x00\x00\x00", 9));
  std::unique_ptr<TlsStream> stream =
      MakeTlsConnector()->Connect(kLoopback, peer.Port(), Deadline::After(kTimeout));
  RecordingObserver observer;
  try {
    stream->Handshake(Deadline::After(kTimeout), observer, nullptr);
    FAIL() << "no exception";
  } catch (const NetworkError& error) {
    // The status in hex: a SECURITY_STATUS failure reads 0x8009....
    EXPECT_EQ(std::string(error.what()).rfind("TLS handshake failed: 0x8009", 0), 0u)
        << error.what();
  }
  ASSERT_EQ(observer.failures.size(), 1u);
  // A status of the form 0x8009.... is negative as a signed 32-bit number, which tells it apart
  // from an alert number such as 40.
  EXPECT_LT(observer.failures[0].code, 0);
  EXPECT_TRUE(observer.failures[0].fatal);
  EXPECT_FALSE(observer.failures[0].remote);
}

TEST(SchannelConnectTest, ReadBeforeHandshakeThrows) {
  ScriptedPeer peer("x");
  std::unique_ptr<TlsStream> stream =
      MakeTlsConnector()->Connect(kLoopback, peer.Port(), Deadline::After(kTimeout));
  char buffer[16];
  // Reading too early has to throw; a return of 0 would look like the end of the stream.
  EXPECT_THROW(stream->Read(buffer, Deadline::After(kTimeout)), NetworkError);
  // The peer answers the first bytes it gets, so the handshake lets it go.
  RecordingObserver observer;
  EXPECT_THROW(stream->Handshake(Deadline::After(kTimeout), observer, nullptr), NetworkError);
}

}  // namespace
}  // namespace varto
