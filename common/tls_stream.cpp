#include "common/tls_stream.hpp"

namespace varto {

NetworkError NoServerAddress() { return NetworkError("No server address given"); }

ConnectError CannotResolve(const std::string& host, int code, const std::string& reason) {
  return {"Cannot resolve " + host + ": " + reason, code};
}

ConnectError CannotConnect(const std::string& host, std::uint16_t port, int code,
                           const std::string& reason) {
  return {"Cannot connect to " + host + ":" + std::to_string(port) + ": " + reason, code};
}

NetworkError TimedOut(Milliseconds timeout, const std::string& waitingFor) {
  // Whole seconds, rounded up: a wait cut into pieces still names its limit.
  return NetworkError("Timeout of " + std::to_string((timeout.count() + 999) / 1000) +
                      " s waiting for " + waitingFor);
}

}  // namespace varto
