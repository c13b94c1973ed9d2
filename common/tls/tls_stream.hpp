#pragma once
// The network under the FTP engine: TLS streams over TCP, made by the
// platform's connector (OpenSSL on Linux, SChannel on Windows). The core sees
// only these types; the TLS library's own stay in the backend's files.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varto {

using Milliseconds = std::chrono::milliseconds;

// When a call must have returned: a point on the steady clock, and the limit
// it was set from, which a timeout's text names. Every call below that waits
// on the network returns or throws TimedOut by its deadline, however the peer
// paces its bytes.
class Deadline {
 public:
  // `limit` from now.
  static Deadline After(Milliseconds limit);

  // What is left, never below zero.
  Milliseconds Left() const;
  Milliseconds Limit() const { return limit_; }

 private:
  Deadline(std::chrono::steady_clock::time_point at, Milliseconds limit) : at_(at), limit_(limit) {}

  std::chrono::steady_clock::time_point at_;
  Milliseconds limit_;
};

// A failure of the connection: refused, timed out, reset, or a TLS failure.
// Its text is the client's error text that the callers log.
class NetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No TCP connection to the server: the name did not resolve or no address
// answered. Code() is the socket error code of the last attempt (errno on
// Linux, the WSA code on Windows); for a name that did not resolve it is the
// resolver's own code (getaddrinfo's EAI_ value on Linux, negative, or errno
// for EAI_SYSTEM; GetAddrInfoW's WSA code on Windows), so each platform
// names the failure in its own terms.
class ConnectError : public NetworkError {
 public:
  ConnectError(const std::string& text, int code) : NetworkError(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The texts both platforms give for the same failures.
NetworkError NoServerAddress();
ConnectError CannotResolve(const std::string& host, int code, const std::string& reason);
ConnectError CannotConnect(const std::string& host, std::uint16_t port, int code,
                           const std::string& reason);
NetworkError TimedOut(const Deadline& deadline, const std::string& waitingFor);

// A certificate of the server's chain, as DER bytes.
struct Certificate {
  std::string der;
  friend bool operator==(const Certificate&, const Certificate&) = default;
};

// What a handshake agreed on, named as people read it in TLS tools' output:
// the protocol ("TLSv1.2", "TLSv1.3") and the cipher suite's standard name
// ("TLS_AES_256_GCM_SHA384"); empty when the TLS library does not say.
struct TlsSessionFacts {
  std::string protocol;
  std::string cipherSuite;
};

// What the TLS layer reports to the connection's owner.
class TlsObserver {
 public:
  virtual ~TlsObserver() = default;
  // After each handshake, once per certificate of the server's chain, the
  // top-most first and the server's own last; `chain` is the whole chain in
  // the same order. The certificate is accepted whatever the observer does.
  virtual void OnCertificate(const Certificate& certificate,
                             const std::vector<Certificate>& chain) = 0;
  // A TLS alert or failure: its code (the TLS alert number where there is
  // one), whether it is fatal and whether the peer sent it. The operation in
  // progress then fails with a NetworkError of its own.
  virtual void OnTlsError(int code, bool fatal, bool remote) = 0;
};

// A TCP connection that becomes TLS with Handshake. Read, Write and
// Shutdown are for after the handshake.
class TlsStream {
 public:
  virtual ~TlsStream() = default;
  // The TLS handshake as client: TLS 1.2 and 1.3 only, no compression, every
  // server certificate accepted and reported to the observer. With
  // `resumeFrom`, it resumes that stream's TLS session (data connections
  // resume the control connection's). A peer that closes the connection
  // before the handshake is complete fails it. Throws NetworkError.
  void Handshake(const Deadline& deadline, TlsObserver& observer, const TlsStream* resumeFrom) {
    StartHandshake(deadline, observer, resumeFrom);
    FinishHandshake(deadline);
  }
  // The same in two halves, so that the client's hello travels while its
  // caller waits for something else: StartHandshake sends the hello and
  // returns without waiting for the server, FinishHandshake does the rest.
  virtual void StartHandshake(const Deadline& deadline, TlsObserver& observer,
                              const TlsStream* resumeFrom) = 0;
  virtual void FinishHandshake(const Deadline& deadline) = 0;
  // Up to buffer.size() bytes, at least one; 0 once the peer has closed
  // (close alert or end of the TCP stream). Throws NetworkError on a timeout
  // or failure.
  virtual std::size_t Read(std::span<char> buffer, const Deadline& deadline) = 0;
  // All of the bytes. Throws NetworkError.
  virtual void Write(std::string_view bytes, const Deadline& deadline) = 0;
  // Sends the TLS close alert, so the peer can tell a complete transfer from
  // a cut one. Throws NetworkError.
  virtual void Shutdown(const Deadline& deadline) = 0;
  // The peer's numeric address, as the connector's Connect takes it.
  virtual std::string PeerAddress() const = 0;
  // After the handshake: what it agreed on.
  virtual TlsSessionFacts SessionFacts() const = 0;
  // Destroying the stream closes the socket at once, without a close alert.
};

class TlsConnector {
 public:
  virtual ~TlsConnector() = default;
  // The TCP connection to host and port, not yet TLS. Throws ConnectError
  // when it cannot be made (an unknown host included), NetworkError for an
  // empty host.
  virtual std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                             const Deadline& deadline) = 0;
};

// The platform's connector.
std::unique_ptr<TlsConnector> MakeTlsConnector();

}  // namespace varto
