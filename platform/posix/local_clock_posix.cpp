#include <ctime>

#include "../../common/clock.hpp"

namespace varto {
namespace {

class LocalClock final : public Clock {
 public:
  LocalTime Now() override {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  }
};

}  // namespace

Clock& SystemClock() {
  static LocalClock clock;
  return clock;
}

}  // namespace varto
