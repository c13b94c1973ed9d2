/*
 * Gives the computer's local date and time, to the millisecond, through one shared clock object
 * that SystemClock creates on its first call.
 */
#include <windows.h>

#include "common/base/local_clock.hpp"

namespace varto {
namespace {

class LocalClock final : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds};
  }
};

}  // namespace

Clock& SystemClock() {
  static LocalClock clock;
  return clock;
}

}  // namespace varto
