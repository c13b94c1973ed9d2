#pragma once
// The tests' side of the FTPS test servers: servers.env, which
// tests/integration/ftps_servers.sh writes, and the control port of the
// scripted server (tests/integration/scripted_ftps_server.py, whose top
// comment describes the scripts and the transcript entries).
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varto::test {

// A TCP connection to a port of 127.0.0.1. scripted_server_posix.cpp and
// scripted_server_windows.cpp hold the two implementations.
class LoopbackConnection {
 public:
  // Throws std::runtime_error when nothing listens there.
  explicit LoopbackConnection(std::uint16_t port);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  void SendAll(std::string_view data);
  // The bytes that have arrived, at least one; empty once the peer has closed.
  // Throws std::runtime_error when nothing arrives before the deadline.
  std::string Receive(std::chrono::steady_clock::time_point deadline);

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
};

// The NAME=VALUE lines of the file named by the environment variable
// FTPVARTO_SERVERS_ENV. The paths in it are Linux paths (test::HostPath
// turns them into this program's). Throws std::runtime_error when it cannot
// be read.
inline std::map<std::string, std::string> ReadServersEnv() {
  const char* path = std::getenv("FTPVARTO_SERVERS_ENV");
  if (path == nullptr || *path == '\0') {
    throw std::runtime_error("FTPVARTO_SERVERS_ENV is not set (ctest fixture ftps_servers)");
  }
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

// A certificate's SHA-256 that servers.env names (openssl's "AB:CD:..."), as
// 64 lowercase hex digits.
inline std::string Fingerprint(const std::string& name) {
  const std::string openssl = ReadServersEnv().at(name);
  std::string plain;
  for (const char c : openssl) {
    if (c != ':') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain;
}

// One scripted session at a time: Load sends the script and waits for READY,
// the FTP client under test then connects to FtpsPort(), and Transcript reads
// what the server recorded.
class ScriptedServer {
 public:
  ScriptedServer(std::uint16_t controlPort, std::uint16_t ftpsPort)
      : controlPort_(controlPort), ftpsPort_(ftpsPort) {}

  // The ports named in servers.env.
  static ScriptedServer FromEnvironmentFile() {
    const auto values = ReadServersEnv();
    return ScriptedServer(PortNamed(values, "SCRIPTED_CONTROL_PORT"),
                          PortNamed(values, "SCRIPTED_FTPS_PORT"));
  }

  std::uint16_t FtpsPort() const { return ftpsPort_; }

  // Starts a session; throws std::runtime_error when the server refuses the
  // script. The server answers once the session before has ended, which takes
  // long only when the test before left a client waiting.
  void Load(const std::string& script) {
    control_ = std::make_unique<LoopbackConnection>(controlPort_);
    pending_.clear();
    std::string text = script;
    if (!text.empty() && text.back() != '\n') {
      text += '\n';
    }
    control_->SendAll(text + "END\n");
    const std::string answer = ReadLine(std::chrono::steady_clock::now() + kLoadTimeout);
    if (answer != "READY") {
      control_.reset();
      throw std::runtime_error("scripted server: " + answer);
    }
  }

  // The command lines and markers the server recorded, without the final END.
  // Throws std::runtime_error when they are not complete within the timeout.
  std::vector<std::string> Transcript(std::chrono::milliseconds timeout) {
    if (!control_) {
      throw std::runtime_error("scripted server: Transcript without Load");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    for (std::string line = ReadLine(deadline); line != "END"; line = ReadLine(deadline)) {
      lines.push_back(line);
    }
    control_.reset();
    return lines;
  }

 private:
  static constexpr std::chrono::seconds kLoadTimeout{60};

  static std::uint16_t PortNamed(const std::map<std::string, std::string>& values,
                                 const std::string& name) {
    const auto found = values.find(name);
    const unsigned long port = found == values.end() ? 0 : std::stoul(found->second);
    if (port == 0 || port > 65535) {
      throw std::runtime_error("servers.env has no port " + name);
    }
    return static_cast<std::uint16_t>(port);
  }

  std::string ReadLine(std::chrono::steady_clock::time_point deadline) {
    for (auto end = pending_.find('\n'); end == std::string::npos; end = pending_.find('\n')) {
      const std::string received = control_->Receive(deadline);
      if (received.empty()) {
        throw std::runtime_error("scripted server closed the control connection after: " +
                                 pending_);
      }
      pending_ += received;
    }
    const auto end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }

  std::uint16_t controlPort_;
  std::uint16_t ftpsPort_;
  std::unique_ptr<LoopbackConnection> control_;
  std::string pending_;
};

}  // namespace varto::test
