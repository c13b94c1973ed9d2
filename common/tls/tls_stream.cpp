/*
 * Builds the error texts common to the platforms and measures waits against a point on the steady
 * clock, which a change of the system's time does not move.
 */
#include "common/tls/tls_stream.hpp"

#include <algorithm>

namespace varto {

NetworkError NoServerAddress() { return NetworkError("No server address given"); }

ConnectError CannotResolve(const std::string& host, int code, const std::string& reason) {
  return {"Cannot resolve " + host + ": " + reason, code};
}

ConnectError CannotConnect(const std::string& host, std::uint16_t port, int code,
                           const std::string& reason) {
  return {"Cannot connect to " + host + ":" + std::to_string(port) + ": " + reason, code};
}

Deadline Deadline::After(Milliseconds limit) {
  return {std::chrono::steady_clock::now() + limit, limit};
}

Milliseconds Deadline::Left() const {
  // The cast drops fractions, so 0.4 ms left already counts as 0.
  const auto left =
      std::chrono::duration_cast<Milliseconds>(at_ - std::chrono::steady_clock::now());
  return std::max(left, Milliseconds(0));
}

// The limit is named, not the time left: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 1000 ms
// gives 1 s.
NetworkError TimedOut(const Deadline& deadline, const std::string& waitingFor) {
  // Whole seconds, rounded up.
  return NetworkError("Timeout of " + std::to_string((deadline.Limit().count() + 999) / 1000) +
                      " s waiting for " + waitingFor);
}

}  // namespace varto
