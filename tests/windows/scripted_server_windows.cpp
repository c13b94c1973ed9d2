// The loopback connection of the scripted server's client, on Winsock.
#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "platform/win/system_message.hpp"
#include "tests/integration/scripted_server.hpp"

namespace varto::test {

// Owns the handle: destroying the object closes it. Copying is deleted because two owners would
// close the same handle twice.
struct LoopbackConnection::Socket {
  explicit Socket(SOCKET handle) : socket(handle) {}
  ~Socket() { ::closesocket(socket); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET socket;
};

namespace {

// Returns the exception instead of throwing it, so the throw stays visible at the call. The error
// code is fetched before the message is put together, since later system calls may overwrite it.
std::runtime_error SocketError(const std::string& what) {
  const int code = ::WSAGetLastError();
  return std::runtime_error("loopback connection: " + what + ": " +
                            win::SystemErrorText(static_cast<DWORD>(code)));
}

// Winsock is started once for the process and left running until it ends.
void StartWinsock() {
  // The static initialiser runs once, even with several threads. A failure is kept too: later
  // calls throw again with the same code and do not retry. WSAStartup returns its error directly,
  // so SocketError does not fit here.
  static const int result = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) {
    throw std::runtime_error("Winsock failed to start: " +
                             win::SystemErrorText(static_cast<DWORD>(result)));
  }
}

}  // namespace

LoopbackConnection::LoopbackConnection(std::uint16_t port) {
  StartWinsock();
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) {
    throw SocketError("socket");
  }
  // Ownership passes to the member before connecting. If the connect below throws, the destructor
  // of this class does not run, but that of socket_ does, and it closes the handle.
  socket_ = std::make_unique<Socket>(handle);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw SocketError("connect to 127.0.0.1:" + std::to_string(port));
  }
}

// Defaulted here, where Socket is a complete type, as deleting it through the unique_ptr requires.
LoopbackConnection::~LoopbackConnection() = default;

void LoopbackConnection::SendAll(std::string_view data) {
  while (!data.empty()) {
    // send takes its length as an int, so a longer text goes out in pieces of at most INT_MAX
    // bytes.
    const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    const int sent = ::send(socket_->socket, data.data(), chunk, 0);
    if (sent == SOCKET_ERROR) {
      throw SocketError("send");
    }
    // send may take less than it was offered. With 10 bytes given and 4 taken, the next round
    // offers the remaining 6.
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string LoopbackConnection::Receive(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  WSAPOLLFD waiting{};
  waiting.fd = socket_->socket;
  waiting.events = POLLRDNORM;
  // A passed deadline gives a negative count, which WSAPoll would take as waiting without limit.
  // Clamped to 0, it still picks up data that has already arrived: 5 ms late becomes 0, not -5.
  const auto timeout = std::clamp<long long>(left.count(), 0, INT_MAX);
  const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(timeout));
  if (ready == SOCKET_ERROR) {
    throw SocketError("WSAPoll");
  }
  if (ready == 0) {
    throw std::runtime_error("loopback connection: nothing arrived in time");
  }
  char buffer[4096];
  const int received = ::recv(socket_->socket, buffer, sizeof buffer, 0);
  if (received == SOCKET_ERROR) {
    throw SocketError("recv");
  }
  // Holds what a single recv gave, at most 4096 bytes, so a longer answer needs further calls. An
  // empty string means the peer closed its side; a timeout throws instead.
  return {buffer, static_cast<std::size_t>(received)};
}

}  // namespace varto::test
