#pragma once
// A connected Winsock TCP socket whose every call ends by its deadline: the
// stream under the SChannel layer. Every failure throws NetworkError with its text.
#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "common/tls/tls_stream.hpp"
#include "platform/win/unique_handle.hpp"

namespace varto::win {

inline void CloseSocket(SOCKET socket) { ::closesocket(socket); }
using UniqueSocket = UniqueHandle<SOCKET, CloseSocket, INVALID_SOCKET>;

class TcpSocket {
 public:
  // Resolves host (an empty or unknown one throws) and connects to the first
  // address that answers by the deadline.
  static TcpSocket Connect(const std::string& host, std::uint16_t port, const Deadline& deadline);

  // Up to buffer.size() bytes, at least one; 0 at the end of the stream.
  std::size_t Receive(std::span<char> buffer, const Deadline& deadline);
  // All of the bytes.
  void SendAll(std::span<const char> bytes, const Deadline& deadline);

  // The peer's numeric address ("127.0.0.1", "::1").
  std::string PeerAddress() const;

 private:
  explicit TcpSocket(UniqueSocket socket) : socket_(std::move(socket)) {}

  UniqueSocket socket_;
  std::string peer_;
};

}  // namespace varto::win
