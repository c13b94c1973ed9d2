#pragma once
// A connected Winsock TCP socket with a timeout on every wait: the stream
// under the SChannel layer. Every failure throws NetworkError with its text.
#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "common/tls_stream.hpp"
#include "platform/win/unique_handle.hpp"

namespace varto::win {

inline void CloseSocket(SOCKET socket) { ::closesocket(socket); }
using UniqueSocket = UniqueHandle<SOCKET, CloseSocket, INVALID_SOCKET>;

class TcpSocket {
 public:
  // Resolves host (an empty or unknown one throws) and connects to the first
  // address that answers within the timeout.
  static TcpSocket Connect(const std::string& host, std::uint16_t port, Milliseconds timeout);

  // Up to buffer.size() bytes, at least one; 0 at the end of the stream.
  std::size_t Receive(std::span<char> buffer, Milliseconds timeout);
  // All of the bytes, each wait for room bounded by the timeout.
  void SendAll(std::span<const char> bytes, Milliseconds timeout);

  // The peer's numeric address ("127.0.0.1", "::1").
  std::string PeerAddress() const;

 private:
  explicit TcpSocket(UniqueSocket socket) : socket_(std::move(socket)) {}

  UniqueSocket socket_;
  std::string peer_;
};

}  // namespace varto::win
