/*
 * Formats a local time with zero-padded numbers: 5 March 2024, 07:08:09 gives "05.03.2024
 * 07:08:09" for log lines and "20240305_070809" for file names, which then sort by time.
 */
#include "clock.hpp"

#include <cstdio>

namespace varto {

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
