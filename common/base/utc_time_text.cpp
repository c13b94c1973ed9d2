/*
 * Writes moments as UTC or offset texts and reads the offset form back. The writers share Format,
 * which splits a time into calendar date and time of day. The parser first checks the fixed
 * punctuation, then the digits and ranges, and last the zone, and returns nothing at the first
 * mismatch. An OffsetTime holds the UTC moment and the offset apart, so writing adds the offset
 * and parsing takes it off.
 */
#include "common/base/utc_time_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace varto {
namespace {

// The pattern must take an int, two unsigned and three int values, in that order.
std::string Format(std::chrono::sys_seconds time, const char* pattern) {
  // Floor rather than truncation, so that a time before 1970 falls on its own day and the time of
  // day is not negative.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  char text[40];
  std::snprintf(text, sizeof text, pattern, static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// `count` decimal digits at `at`; none when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Also covers a zone text too short for its fields, so callers may ask before they check the
  // length.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string UtcTimeText(std::chrono::sys_seconds time) {
  return Format(time, "%04d-%02u-%02u %02d:%02d:%02d UTC");
}

std::string UtcTimeIso(std::chrono::sys_seconds time) {
  return Format(time, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::string OffsetTimeIso(const OffsetTime& time) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(time.offset).count();
  // Offsets reach 14 hours at most; a larger one is no offset of a clock.
  const int absolute = static_cast<int>(std::min<long long>(std::llabs(minutes), 99 * 60 + 59));
  char offset[16];
  // The sign is written apart from the absolute value, as -90 minutes must give "-01:30" and
  // dividing the negative number would put a sign in both parts.
  std::snprintf(offset, sizeof offset, "%c%02d:%02d", minutes < 0 ? '-' : '+', absolute / 60,
                absolute % 60);
  return Format(time.time + time.offset, "%04d-%02u-%02uT%02d:%02d:%02d") + offset;
}

std::optional<OffsetTime> ParseOffsetTimeIso(std::string_view text) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00";
  // One character more than the shape, as a zone must follow; the fixed positions read below are
  // then all inside the text.
  if (text.size() < kShape.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // A "0" in the shape marks a digit's place, which Digits checks later; the other characters
    // must match exactly.
    if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
  }
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses days the calendar lacks, such as 30 February or month 13.
  if (!date.ok()) return std::nullopt;
  std::chrono::seconds offset{0};
  const std::string_view zone = text.substr(kShape.size());
  if (zone != "Z") {
    const auto offsetHours = Digits(zone, 1, 2);
    const auto offsetMinutes = Digits(zone, 4, 2);
    // The size is tested first, so the indexing after it stays inside the zone text.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offsetHours ||
        !offsetMinutes || *offsetHours > 18 || *offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours(*offsetHours) + std::chrono::minutes(*offsetMinutes);
    if (zone[0] == '-') offset = -offset;
  }
  const std::chrono::sys_seconds wall = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                                        std::chrono::minutes(*minute) +
                                        std::chrono::seconds(*second);
  // 12:00:00+02:00 is kept as 10:00:00 UTC with an offset of 7200 seconds.
  return OffsetTime{wall - offset, offset};
}

}  // namespace varto
