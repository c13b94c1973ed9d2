#pragma once
// Local wall-clock time, as the log lines and log file names show it.
#include <chrono>
#include <cstdint>
#include <string>

namespace varto {

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // The same moment in UTC, as certificates date themselves: the system's
  // unless a clock that fixes Now fixes this too.
  virtual std::chrono::sys_seconds UtcNow();
};

// Seconds from 1.1.1970 00:00:00 of the same wall clock: the scheduler
// counts its intervals in these.
std::int64_t LocalSeconds(const LocalTime& time);

// "dd.mm.yyyy  hh:nn:ss"
std::string FormatLogTime(const LocalTime& time);

// "YYYYMMDD_HHNNSS"
std::string FormatFileStamp(const LocalTime& time);

}  // namespace varto
