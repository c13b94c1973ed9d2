#pragma once
// A non-blocking TCP socket whose every wait is bounded.
#include <cstdint>
#include <span>
#include <string>

#include "common/tls_stream.hpp"

namespace varto {

class TcpSocket {
 public:
  // Throws NetworkError for no host, ConnectError for a host that does not
  // resolve, a connection refused or timed out.
  TcpSocket(const std::string& host, std::uint16_t port, Milliseconds timeout);
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket();

  int Descriptor() const { return descriptor_; }
  // Waits until the socket can be read (or written); throws on timeout.
  void WaitReadable(Milliseconds timeout, const char* what) const;
  void WaitWritable(Milliseconds timeout, const char* what) const;
  std::string PeerAddress() const;

 private:
  void Wait(short events, Milliseconds timeout, const char* what) const;

  int descriptor_ = -1;
  std::string peer_;
};

}  // namespace varto
