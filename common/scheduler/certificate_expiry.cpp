/*
 * Decides whether a server certificate is close enough to its end to warn about, and reports it to
 * the mode's log and the event sink. The remaining time is compared in UTC, while the once-a-day
 * limit and the printed date use local days.
 */
#include "common/scheduler/certificate_expiry.hpp"

#include "common/tls/certificate_facts.hpp"

namespace varto {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds down for times before 1970 too: -1 gives (-1 - 86399) / 86400 = -1, where plain division
// would give day 0.
std::int64_t DayOf(std::int64_t seconds) {
  return (seconds >= 0 ? seconds : seconds - (kSecondsPerDay - 1)) / kSecondsPerDay;
}

// "D.M.YYYY", no leading zeros.
std::string DateText(std::int64_t localSeconds) {
  const std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(DayOf(localSeconds)))};
  return std::to_string(static_cast<unsigned>(date.day())) + "." +
         std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

}  // namespace

void CertificateExpiryWarnings::Check(const std::string& mode, const Certificate& server) {
  const std::chrono::sys_seconds end = DescribeCertificate(server).notAfter;
  const std::chrono::sys_seconds utcNow = clock_.UtcNow();
  // The difference is negative once the certificate has ended, so expired ones go on to the
  // warning.
  if (end - utcNow > kAhead) return;
  const std::int64_t localNow = LocalSeconds(clock_.Now());
  const std::int64_t today = DayOf(localNow);
  const auto warned = warnedOn_.find(mode);
  if (warned != warnedOn_.end() && warned->second == today) return;
  // The local wall clock's offset from UTC now dates the end as the logs do.
  const std::int64_t localEnd =
      end.time_since_epoch().count() + (localNow - utcNow.time_since_epoch().count());
  const std::string text =
      "Warning: server certificate expires on " + DateText(localEnd);  // fixed text
  logs_.WriteLog(text, mode);
  events_.ReportWarning("FTPVarto " + mode + ": " + text);
  // Marked only after both reports, so if one throws, the next check warns again.
  warnedOn_[mode] = today;
}

}  // namespace varto
