// A TCP relay on loopback that plays a distant server: the bytes of each
// direction reach the other side one way's delay after they came, in order,
// and the server hears of a new connection one way and one round trip after
// the client's connect (the handshake a real path costs; on loopback the
// client's connect returns at once).
// Usage: delay_proxy ONE_WAY_MS LISTEN_ADDRESS SERVER_ADDRESS PORT[-LAST]...
// It listens on LISTEN_ADDRESS at every port given, relays each connection to
// SERVER_ADDRESS at the same port, prints "ready" once it listens and runs
// until it is killed. One thread; every buffer is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/posix/unique_descriptor.hpp"

namespace {

using varto::UniqueDescriptor;
using Clock = std::chrono::steady_clock;

// One read at most; and what one direction may hold before its sender is no
// longer read (the window of a real path fills the same way).
constexpr std::size_t kReadSize = std::size_t{64} * 1024;
constexpr std::size_t kDirectionLimit = std::size_t{8} * 1024 * 1024;

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void Note(const std::string& text) { std::fprintf(stderr, "delay_proxy: %s\n", text.c_str()); }

sockaddr_in Address(const std::string& text, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) {
    throw std::invalid_argument("not an IPv4 address: " + text);
  }
  return address;
}

void SetNoDelay(int descriptor) {
  const int on = 1;
  // Our own pieces must not wait for an acknowledgement on top of the delay.
  if (setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    Fail("TCP_NODELAY");
  }
}

// Ends a connection with a reset, as a peer that failed would be seen.
void Reset(UniqueDescriptor& socket) {
  if (!socket.Valid()) return;
  const linger abort{1, 0};
  setsockopt(socket.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  socket.Reset();
}

struct Piece {
  Clock::time_point due;
  std::vector<char> bytes;  // empty: the sender's end (or its failure)
  bool failed = false;
};

// The bytes of one direction on their way: read from `from`, written to `to`.
struct Direction {
  std::deque<Piece> pieces;
  std::size_t held = 0;
  std::size_t sentOfFirst = 0;
  bool readEnded = false;  // the sender's end is queued
  bool done = false;       // ... and has been passed on
  bool blocked = false;    // the receiver took no more; wait until it does
};

struct Link {
  std::uint16_t port = 0;
  UniqueDescriptor client;
  UniqueDescriptor server;
  Clock::time_point connectDue;
  bool connecting = false;
  bool connected = false;
  Direction up;    // client to server
  Direction down;  // server to client
  bool closed = false;
};

class Relay {
 public:
  Relay(std::chrono::nanoseconds oneWay, const std::string& listen, std::string server,
        const std::vector<std::uint16_t>& ports)
      : oneWay_(oneWay), server_(std::move(server)) {
    for (const std::uint16_t port : ports) {
      UniqueDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (!socket.Valid()) Fail("socket");
      const int on = 1;
      setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      const sockaddr_in address = Address(listen, port);
      if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Fail("bind " + listen + ":" + std::to_string(port));
      }
      if (::listen(socket.Get(), 128) != 0) Fail("listen");
      listeners_.push_back({port, std::move(socket)});
    }
  }

  [[noreturn]] void Run() {
    std::vector<pollfd> polled;
    std::vector<Link*> owners;  // per polled entry; null for a listener
    for (;;) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> wake;
      const auto wakeAt = [&](Clock::time_point when) {
        wake = wake ? std::min(*wake, when) : when;
      };
      for (Link& link : links_) {
        if (!link.connecting && !link.connected && link.connectDue <= now) StartConnect(link);
        if (link.connected) {
          Pass(link, link.up, link.server, now);
          Pass(link, link.down, link.client, now);
        }
        if (!link.connecting && !link.connected) wakeAt(link.connectDue);
        for (const Direction* direction : {&link.up, &link.down}) {
          if (link.connected && !direction->blocked && !direction->pieces.empty()) {
            wakeAt(direction->pieces.front().due);
          }
        }
        if (link.up.done && link.down.done) link.closed = true;
      }
      links_.remove_if([](const Link& link) { return link.closed; });

      polled.clear();
      owners.clear();
      for (const auto& listener : listeners_) {
        polled.push_back({listener.socket.Get(), POLLIN, 0});
        owners.push_back(nullptr);
      }
      for (Link& link : links_) {
        const auto events = [](const Direction& in, const Direction& out) {
          short wanted = 0;
          if (!in.readEnded && in.held < kDirectionLimit) wanted |= POLLIN;
          if (out.blocked) wanted |= POLLOUT;
          return wanted;
        };
        // A socket nothing is wanted of stays out: a closed one would report
        // its hang-up at every turn.
        const auto watch = [&](const UniqueDescriptor& socket, short wanted) {
          polled.push_back({wanted != 0 ? socket.Get() : -1, wanted, 0});
          owners.push_back(&link);
        };
        watch(link.client, events(link.up, link.down));
        if (link.connecting || link.connected) {
          watch(link.server,
                static_cast<short>(link.connecting ? POLLOUT : events(link.down, link.up)));
        }
      }
      timespec timeout{};
      timespec* timeoutPointer = nullptr;
      if (wake) {
        const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
        timeoutPointer = &timeout;
      }
      if (ppoll(polled.data(), polled.size(), timeoutPointer, nullptr) < 0 && errno != EINTR) {
        Fail("ppoll");
      }
      for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        if (owners[i] == nullptr) {
          Accept(listeners_[i]);
        } else {
          Ready(*owners[i], polled[i]);
        }
      }
    }
  }

 private:
  struct Listener {
    std::uint16_t port;
    UniqueDescriptor socket;
  };

  void Accept(const Listener& listener) {
    for (;;) {
      UniqueDescriptor client(
          accept4(listener.socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client.Valid()) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          Note("accept on port " + std::to_string(listener.port) + ": " + std::strerror(errno));
        }
        return;
      }
      SetNoDelay(client.Get());
      Link& link = links_.emplace_back();
      link.port = listener.port;
      link.client = std::move(client);
      // The SYN's way there, and the SYN-ACK and ACK of a real handshake.
      link.connectDue = Clock::now() + 3 * oneWay_;
    }
  }

  void StartConnect(Link& link) {
    link.server.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!link.server.Valid()) Fail("socket");
    SetNoDelay(link.server.Get());
    const sockaddr_in address = Address(server_, link.port);
    if (connect(link.server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        0) {
      link.connected = true;
    } else if (errno == EINPROGRESS) {
      link.connecting = true;
    } else {
      Refused(link, errno);
    }
  }

  void Refused(Link& link, int error) {
    Note("connect to " + server_ + ":" + std::to_string(link.port) + ": " + std::strerror(error));
    Reset(link.client);
    link.server.Reset();
    link.closed = true;
  }

  void Ready(Link& link, const pollfd& entry) {
    if (link.closed) return;
    const bool isClient = entry.fd == link.client.Get();
    if (!isClient && link.connecting) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(link.server.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
      link.connecting = false;
      if (error != 0) return Refused(link, error);
      link.connected = true;
      return;
    }
    Direction& in = isClient ? link.up : link.down;
    Direction& out = isClient ? link.down : link.up;
    if ((entry.revents & POLLOUT) != 0) out.blocked = false;
    if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !in.readEnded &&
        in.held < kDirectionLimit) {
      Read(entry.fd, in);
    }
  }

  void Read(int from, Direction& in) {
    std::vector<char> bytes(std::min(kReadSize, kDirectionLimit - in.held));
    const ssize_t got = recv(from, bytes.data(), bytes.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    Piece piece{Clock::now() + oneWay_, {}, got < 0};
    if (got > 0) {
      bytes.resize(static_cast<std::size_t>(got));
      piece.bytes = std::move(bytes);
      in.held += piece.bytes.size();
    } else {
      in.readEnded = true;
    }
    in.pieces.push_back(std::move(piece));
  }

  // Writes what is due of one direction to its receiver.
  static void Pass(Link& link, Direction& direction, UniqueDescriptor& to, Clock::time_point now) {
    while (!link.closed && !direction.blocked && !direction.pieces.empty() &&
           direction.pieces.front().due <= now) {
      Piece& piece = direction.pieces.front();
      if (piece.failed) {
        // The sender failed: so does everything of this link.
        Reset(link.client);
        Reset(link.server);
        link.closed = true;
        return;
      }
      if (piece.bytes.empty()) {
        shutdown(to.Get(), SHUT_WR);
        direction.done = true;
        direction.pieces.pop_front();
        continue;
      }
      const ssize_t sent = send(to.Get(), piece.bytes.data() + direction.sentOfFirst,
                                piece.bytes.size() - direction.sentOfFirst, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          direction.blocked = true;
        } else if (errno != EINTR) {
          Reset(link.client);
          Reset(link.server);
          link.closed = true;
        }
        return;
      }
      direction.sentOfFirst += static_cast<std::size_t>(sent);
      if (direction.sentOfFirst == piece.bytes.size()) {
        direction.held -= piece.bytes.size();
        direction.sentOfFirst = 0;
        direction.pieces.pop_front();
      }
    }
  }

  std::chrono::nanoseconds oneWay_;
  std::string server_;
  std::vector<Listener> listeners_;
  std::list<Link> links_;
};

std::uint16_t PortOf(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    throw std::invalid_argument("not a port: " + std::string(text));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 5) {
      std::fprintf(stderr, "usage: %s ONE_WAY_MS LISTEN_ADDRESS SERVER_ADDRESS PORT[-LAST]...\n",
                   argv[0]);
      return 2;
    }
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    double milliseconds = 0;
    const auto [end, error] =
        std::from_chars(args[0].data(), args[0].data() + args[0].size(), milliseconds);
    if (error != std::errc() || end != args[0].data() + args[0].size() || milliseconds < 0) {
      throw std::invalid_argument("not a delay in ms: " + std::string(args[0]));
    }
    std::vector<std::uint16_t> ports;
    for (const std::string_view range : std::vector(args.begin() + 3, args.end())) {
      const std::size_t dash = range.find('-');
      const std::uint16_t first = PortOf(range.substr(0, dash));
      const std::uint16_t last =
          dash == std::string_view::npos ? first : PortOf(range.substr(dash + 1));
      if (last < first) throw std::invalid_argument("empty range: " + std::string(range));
      for (unsigned port = first; port <= last; ++port) {
        ports.push_back(static_cast<std::uint16_t>(port));
      }
    }
    std::signal(SIGPIPE, SIG_IGN);
    Relay relay(std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6)),
                std::string(args[1]), std::string(args[2]), ports);
    std::printf("ready\n");
    std::fflush(stdout);
    relay.Run();
  } catch (const std::exception& error) {
    Note(error.what());
    return 1;
  }
}
