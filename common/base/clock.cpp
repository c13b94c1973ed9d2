/*
 * Turns wall-clock fields into a count of seconds and into two fixed-width texts, and reads UTC
 * from the system clock cut to whole seconds.
 */
#include "common/base/clock.hpp"

#include <cstdio>

namespace varto {

std::chrono::sys_seconds Clock::UtcNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::int64_t LocalSeconds(const LocalTime& time) {
  // Days from the civil date (proleptic Gregorian calendar).
  const std::int64_t year = time.year - (time.month <= 2 ? 1 : 0);
  // Integer division truncates toward zero, so negative years are shifted first: year -1 gives era
  // -1 and yearOfEra 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Counted from 1 March, which puts the leap day last: 1 March gives 0, 29 February 365.
  const std::int64_t dayOfYear =
      (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The constant makes 1 January 1970 day 0.
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 +
         time.second;
}

std::string FormatLogTime(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d  %02d:%02d:%02d", time.day, time.month,
                time.year, time.hour, time.minute, time.second);
  return text;
}

std::string FormatFileStamp(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

}  // namespace varto
