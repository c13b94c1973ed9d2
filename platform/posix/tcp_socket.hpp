#pragma once
// A non-blocking TCP socket whose every wait is bounded.
#include <cstdint>
#include <span>
#include <string>

#include "common/tls/tls_stream.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {

class TcpSocket {
 public:
  // Throws NetworkError for no host, ConnectError for a host that does not
  // resolve, a connection refused or timed out.
  TcpSocket(const std::string& host, std::uint16_t port, const Deadline& deadline);
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  int Descriptor() const { return descriptor_.Get(); }
  // Waits until the socket can be read (or written); throws TimedOut once
  // the deadline has passed.
  void WaitReadable(const Deadline& deadline, const char* what) const;
  void WaitWritable(const Deadline& deadline, const char* what) const;
  std::string PeerAddress() const;

 private:
  void Wait(short events, const Deadline& deadline, const char* what) const;

  UniqueDescriptor descriptor_;
  std::string peer_;
};

}  // namespace varto
