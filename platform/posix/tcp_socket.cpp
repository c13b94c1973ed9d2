/*
 * Opens a TCP connection within a deadline and lets callers wait for the socket to become readable
 * or writable. The constructor resolves the host and tries its addresses in turn; one success
 * fills descriptor_ and peer_, and otherwise the last failure is thrown. It relies on the same
 * Wait that callers later reach through WaitReadable and WaitWritable.
 */
#include "platform/posix/tcp_socket.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace varto {
namespace {

struct AddressInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::string ErrorText(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string NumericAddress(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = {};
  // A failed lookup gives an empty text, so an established connection is not lost over its display
  // address.
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

}  // namespace

TcpSocket::TcpSocket(const std::string& host, std::uint16_t port, const Deadline& deadline) {
  if (host.empty()) throw NoServerAddress();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps an address from being listed once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      status != 0) {
    // EAI_SYSTEM leaves the reason in errno.
    if (status == EAI_SYSTEM) throw CannotResolve(host, errno, ErrorText(errno));
    // These codes are getaddrinfo's own, not errno values, so they need gai_strerror.
    throw CannotResolve(host, status, gai_strerror(status));
  }
  const std::unique_ptr<addrinfo, AddressInfoFree> addresses(found);
  int failureCode = EADDRNOTAVAIL;
  std::string failure = "no address";
  const auto failed = [&](int code) {
    failureCode = code;
    failure = ErrorText(code);
  };
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    // One deadline covers all addresses: a slow first one leaves less time for the next.
    descriptor_.Reset(
        socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!descriptor_.Valid()) {
      failed(errno);
      continue;
    }
    const int descriptor = descriptor_.Get();
    // On a non-blocking socket EINPROGRESS means that the attempt is still under way, not that it
    // failed.
    if (connect(descriptor, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
      failed(errno);
    } else {
      try {
        WaitWritable(deadline, "connect");
        // A socket turns writable when the attempt fails too; SO_ERROR tells a refusal from a
        // connection.
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) {
          const int on = 1;
          setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          peer_ = NumericAddress(address->ai_addr, address->ai_addrlen);
          return;
        }
        failed(error);
      } catch (const NetworkError& error) {
        // The timeout, but for a poll that fails outright, which is all but unheard of.
        failureCode = ETIMEDOUT;
        failure = error.what();
      }
    }
    // Closed before the next round, so that Reset there has nothing to close after socket() and
    // cannot disturb its errno.
    descriptor_.Reset();
  }
  throw CannotConnect(host, port, failureCode, failure);
}

void TcpSocket::Wait(short events, const Deadline& deadline, const char* what) const {
  pollfd entry{descriptor_.Get(), events, 0};
  for (;;) {
    // The time left is read anew each round, so a signal (EINTR) does not restart the full wait.
    const int ready = poll(&entry, 1, static_cast<int>(deadline.Left().count()));
    if (ready > 0) return;
    if (ready == 0) throw TimedOut(deadline, what);
    if (errno != EINTR)
      throw NetworkError(std::string("Waiting for ") + what + " failed: " + ErrorText(errno));
  }
}

void TcpSocket::WaitReadable(const Deadline& deadline, const char* what) const {
  Wait(POLLIN, deadline, what);
}

void TcpSocket::WaitWritable(const Deadline& deadline, const char* what) const {
  Wait(POLLOUT, deadline, what);
}

std::string TcpSocket::PeerAddress() const { return peer_; }

}  // namespace varto
