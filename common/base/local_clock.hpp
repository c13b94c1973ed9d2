#pragma once
// Defined by platform/*/local_clock_*.cpp and platform/*/local_offset_*.cpp.
#include <chrono>

#include "common/base/clock.hpp"
#include "common/base/utc_time_text.hpp"

namespace varto {

// The system's local clock.
Clock& SystemClock();

// The local wall clock's offset from UTC at `time`, east positive, summer
// time included as the system's time zone rules have it for that moment.
std::chrono::seconds LocalOffset(std::chrono::sys_seconds time);

// `time` with that offset: what the status files keep.
inline OffsetTime LocalOffsetTime(std::chrono::sys_seconds time) {
  return {time, LocalOffset(time)};
}

}  // namespace varto
