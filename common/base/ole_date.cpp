/*
 * Converts local wall-clock time to day-count doubles by way of whole milliseconds, and lays such
 * a double out as bytes.
 */
#include "common/base/ole_date.hpp"

#include <bit>
#include <cstdint>

namespace varto {
namespace {

// 30 December 1899 to 1 January 1970.
constexpr std::int64_t kDaysBeforeUnixEpoch = 25569;
constexpr double kMillisecondsADay = 86400000.0;

// Counted in whole milliseconds, so that the subtraction is exact.
std::int64_t Milliseconds(const LocalTime& time) {
  return LocalSeconds(time) * 1000 + time.millisecond;
}

double FromMilliseconds(std::int64_t milliseconds) {
  // Noon on 1 January 1970 is 43200000 ms, which gives 25569.5.
  return static_cast<double>(kDaysBeforeUnixEpoch) +
         static_cast<double>(milliseconds) / kMillisecondsADay;
}

}  // namespace

double OleDate(const LocalTime& time) { return FromMilliseconds(Milliseconds(time)); }

double OleDateMinutesBefore(const LocalTime& time, int minutes) {
  // Widened before multiplying, as more than 35791 minutes would overflow 32 bits.
  return FromMilliseconds(Milliseconds(time) - std::int64_t{minutes} * 60000);
}

std::array<unsigned char, 8> OleDateBytes(double date) {
  auto bits = std::bit_cast<std::uint64_t>(date);
  std::array<unsigned char, 8> bytes{};
  for (unsigned char& byte : bytes) {
    // Shifting takes the lowest byte first whatever the host's byte order.
    byte = static_cast<unsigned char>(bits & 0xFFU);
    bits >>= 8;
  }
  return bytes;
}

}  // namespace varto
