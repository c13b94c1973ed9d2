#include "common/base/utc_time_text.hpp"

#include <cstdio>

namespace varto {
namespace {

std::string Format(std::chrono::sys_seconds time, const char* pattern) {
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

}  // namespace

std::string UtcTimeText(std::chrono::sys_seconds time) {
  return Format(time, "%04d-%02u-%02u %02d:%02d:%02d UTC");
}

std::string UtcTimeIso(std::chrono::sys_seconds time) {
  return Format(time, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

}  // namespace varto
