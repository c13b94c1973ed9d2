/*
 * Supplies the system's wall-clock time, broken down in the local time zone, through one shared
 * clock.
 */
#include <ctime>

#include "common/base/local_clock.hpp"

namespace varto {
namespace {

class LocalClock final : public Clock {
 public:
  LocalTime Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0; 999999999 ns becomes 999 ms.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
  }
};

}  // namespace

Clock& SystemClock() {
  static LocalClock clock;
  return clock;
}

}  // namespace varto
