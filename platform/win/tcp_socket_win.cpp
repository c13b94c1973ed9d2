/*
 * Resolves a host, tries its addresses in turn and then moves bytes over the socket that
 * connected. The socket is non-blocking from before the connect on, so connect, recv and send do
 * not wait themselves: WaitReady waits in select, for the time left until the caller's deadline.
 * All attempts to connect share one deadline, and when none succeeds the reason of the last one is
 * reported.
 */
#include "platform/win/tcp_socket_win.hpp"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "platform/win/system_message.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::win {
namespace {

inline void FreeAddressList(ADDRINFOW* list) { ::FreeAddrInfoW(list); }
using UniqueAddressList = UniqueHandle<ADDRINFOW*, FreeAddressList>;

// Winsock is started once for the process and left running until it ends.
void StartWinsock() {
  // A static local is initialized once even when threads race here. The result is kept, so after a
  // failed start each later call throws again without another try.
  static const int result = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0)
    throw NetworkError("Winsock failed to start: " + SystemErrorText(static_cast<DWORD>(result)));
}

std::string LastSocketError() { return SystemErrorText(static_cast<DWORD>(::WSAGetLastError())); }

// Why the last attempt to connect failed: its WSA code and text.
struct ConnectFailure {
  // These defaults are reported only if the address list holds nothing to try; otherwise each
  // failed attempt overwrites them.
  int code = WSAEADDRNOTAVAIL;
  std::string text = "no address";

  void Set(int failureCode) {
    code = failureCode;
    text = SystemErrorText(static_cast<DWORD>(failureCode));
  }
};

enum class Direction { Receive, Send };

// True once the socket is ready (or has failed, which the next call reports);
// false when the timeout passed first.
bool WaitReady(SOCKET socket, Direction direction, Milliseconds timeout) {
  // The set is filled by hand with the one socket. select rewrites the sets it gets, so the
  // exception set below is a copy of its own.
  fd_set ready{};
  ready.fd_count = 1;
  ready.fd_array[0] = socket;
  // A failed connect shows in the exception set only.
  fd_set failed = ready;
  // A negative timeout counts as 0, which makes select look once and return.
  const long long ms = std::max<long long>(timeout.count(), 0);
  timeval limit{};
  // 2500 ms become 2 s and 500000 microseconds.
  limit.tv_sec = static_cast<long>(ms / 1000);
  limit.tv_usec = static_cast<long>((ms % 1000) * 1000);
  // Winsock ignores the first argument. The direction decides which set is passed; the exception
  // set goes along in both cases.
  const int result = ::select(0, direction == Direction::Receive ? &ready : nullptr,
                              direction == Direction::Send ? &ready : nullptr, &failed, &limit);
  if (result == SOCKET_ERROR)
    throw NetworkError("Waiting on the socket failed: " + LastSocketError());
  return result > 0;
}

std::string NumericAddress(const sockaddr* address, int length) {
  // NI_NUMERICHOST asks for the address in digits, so no name lookup is made for the peer.
  wchar_t text[NI_MAXHOST] = {};
  if (::GetNameInfoW(address, length, text, NI_MAXHOST, nullptr, 0, NI_NUMERICHOST) != 0) {
    throw NetworkError("The peer's address cannot be read: " + LastSocketError());
  }
  return ToUtf8(text);
}

// One attempt at one address; an empty socket and the reason when it fails.
UniqueSocket TryConnect(const ADDRINFOW& address, const Deadline& deadline,
                        ConnectFailure& failure) {
  UniqueSocket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  if (!socket) {
    failure.Set(::WSAGetLastError());
    // Returning empty also closes a socket already made, here and on the failures below, so the
    // next address starts afresh.
    return {};
  }
  // Must come before connect, which would otherwise block past the deadline.
  u_long nonBlocking = 1;
  if (::ioctlsocket(socket.Get(), static_cast<long>(FIONBIO), &nonBlocking) == SOCKET_ERROR) {
    failure.Set(::WSAGetLastError());
    return {};
  }
  if (::connect(socket.Get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
    return socket;
  }
  // WSAEWOULDBLOCK means that the connect is under way; other codes are final for this address.
  if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) {
    failure.Set(error);
    return {};
  }
  if (!WaitReady(socket.Get(), Direction::Send, deadline.Left())) {
    // select sets no error code when its time runs out, so code and text are given here.
    failure.code = WSAETIMEDOUT;
    failure.text = "Connection timed out";
    return {};
  }
  // Readiness alone does not prove a connection, as a refused one wakes select too. SO_ERROR tells
  // them apart: 0 means connected, another value is the reason of the failure.
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
      SOCKET_ERROR) {
    error = ::WSAGetLastError();
  }
  if (error != 0) {
    failure.Set(error);
    return {};
  }
  return socket;
}

}  // namespace

TcpSocket TcpSocket::Connect(const std::string& host, std::uint16_t port,
                             const Deadline& deadline) {
  if (host.empty()) throw NoServerAddress();
  // Winsock must be running before the name can be resolved.
  StartWinsock();
  ADDRINFOW hints{};
  // Both IPv4 and IPv6 addresses are wanted; they are tried in the order the resolver returns
  // them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  UniqueAddressList addresses;
  const int resolved =
      ::GetAddrInfoW(ToWide(host).c_str(), std::to_wstring(port).c_str(), &hints, addresses.Put());
  if (resolved != 0) {
    throw CannotResolve(host, resolved, SystemErrorText(static_cast<DWORD>(resolved)));
  }
  ConnectFailure failure;
  for (const ADDRINFOW* address = addresses.Get(); address != nullptr; address = address->ai_next) {
    UniqueSocket socket = TryConnect(*address, deadline, failure);
    if (!socket) continue;
    // Commands and TLS records are small: send them at once.
    const BOOL noDelay = TRUE;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof noDelay);
    TcpSocket connected(std::move(socket));
    // Read once here and kept, so PeerAddress makes no system call. If this throws, connected
    // closes the socket.
    connected.peer_ = NumericAddress(address->ai_addr, static_cast<int>(address->ai_addrlen));
    return connected;
  }
  throw CannotConnect(host, port, failure.code, failure.text);
}

std::size_t TcpSocket::Receive(std::span<char> buffer, const Deadline& deadline) {
  // recv takes an int length, so a larger buffer is filled only up to INT_MAX.
  const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  for (;;) {
    if (!WaitReady(socket_.Get(), Direction::Receive, deadline.Left())) {
      throw TimedOut(deadline, "data from server");
    }
    const int received = ::recv(socket_.Get(), buffer.data(), wanted, 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    // Readiness can prove false by the time of the call; then the loop waits again, with only the
    // time that is left.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
      throw NetworkError("Receive failed: " + LastSocketError());
    }
  }
}

void TcpSocket::SendAll(std::span<const char> bytes, const Deadline& deadline) {
  // One send may take only part of the bytes: if 600 of 1000 are taken, the view shrinks to the
  // last 400 and the loop goes on. An empty view returns at once without touching the socket.
  while (!bytes.empty()) {
    if (!WaitReady(socket_.Get(), Direction::Send, deadline.Left())) {
      throw TimedOut(deadline, "sending to server");
    }
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int sent = ::send(socket_.Get(), bytes.data(), piece, 0);
    if (sent == SOCKET_ERROR) {
      // Nothing was taken, so the same bytes are offered again after another wait.
      if (::WSAGetLastError() == WSAEWOULDBLOCK) continue;
      throw NetworkError("Send failed: " + LastSocketError());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

std::string TcpSocket::PeerAddress() const { return peer_; }

}  // namespace varto::win
