#pragma once
// The warning that a server's certificate ends soon, so that the
// administrator renews it (and its pin) before transfers stop.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "common/base/clock.hpp"
#include "common/base/event_sink.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/tls_stream.hpp"
#include "common/transfer/mode_log.hpp"

namespace varto {

class CertificateExpiryWarnings {
 public:
  // The warning comes this long before the end, and after it.
  static constexpr std::chrono::days kAhead = kCertificateEndsSoon;

  CertificateExpiryWarnings(ModeLogs& logs, EventSink& events, Clock& clock)
      : logs_(logs), events_(events), clock_(clock) {}

  // The server's own certificate of a mode's control connection. When it
  // ends within kAhead: "Warning: server certificate expires on D.M.YYYY"
  // (the end's local date) to the mode's log and, with the mode named, to
  // the event sink; once per local day and mode, as long as this object
  // lives.
  void Check(const std::string& mode, const Certificate& server);

 private:
  ModeLogs& logs_;
  EventSink& events_;
  Clock& clock_;
  std::map<std::string, std::int64_t> warnedOn_;  // mode: local day of its last warning
};

}  // namespace varto
