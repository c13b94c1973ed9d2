#pragma once
// Local wall-clock time, as the log lines and log file names show it.
#include <string>

namespace varto {

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// The system's local clock (platform layer).
Clock& SystemClock();

// "dd.mm.yyyy  hh:nn:ss"
std::string FormatLogTime(const LocalTime& time);

// "YYYYMMDD_HHNNSS"
std::string FormatFileStamp(const LocalTime& time);

}  // namespace varto
