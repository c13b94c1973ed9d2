// The loopback connection of the scripted server's client, on POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/integration/scripted_server.hpp"

namespace varto::test {

// Sole owner of the descriptor: the destructor closes it, and copying is deleted because two
// owners would close the same number twice.
struct LoopbackConnection::Socket {
  explicit Socket(int descriptor) : fd(descriptor) {}
  ~Socket() { ::close(fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd;
};

namespace {

// Reads errno, so it belongs directly after the failed call, before another call can change it.
std::runtime_error SocketError(const std::string& what) {
  return std::runtime_error("loopback connection: " + what + ": " + std::strerror(errno));
}

}  // namespace

LoopbackConnection::LoopbackConnection(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw SocketError("socket");
  }
  // Ownership passes to the member before connect: if that throws, the class destructor does not
  // run, but the finished member is still destroyed and closes the descriptor.
  socket_ = std::make_unique<Socket>(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw SocketError("connect to 127.0.0.1:" + std::to_string(port));
  }
}

// Defaulted here, where Socket is a complete type, as the owning pointer needs for deleting it.
LoopbackConnection::~LoopbackConnection() = default;

void LoopbackConnection::SendAll(std::string_view data) {
  while (!data.empty()) {
    // One send may take only part of the data: of 10 bytes with 4 taken, the next round offers the
    // other 6. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
    // the process.
    const ssize_t sent = ::send(socket_->fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent < 0) {
      throw SocketError("send");
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string LoopbackConnection::Receive(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so a retry after a signal does not extend the deadline. A time
    // already past becomes 0, since a negative timeout would make poll wait forever.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{socket_->fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      throw SocketError("poll");
    }
    if (ready == 0) {
      throw std::runtime_error("loopback connection: nothing arrived in time");
    }
    char buffer[4096];
    const ssize_t received = ::recv(socket_->fd, buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR) {
      continue;
    }
    if (received < 0) {
      throw SocketError("recv");
    }
    // At most 4096 bytes for each call; an empty string means that the peer has closed its side.
    return {buffer, static_cast<std::size_t>(received)};
  }
}

}  // namespace varto::test
