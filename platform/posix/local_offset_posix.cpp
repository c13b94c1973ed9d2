#include <ctime>

#include "common/base/local_clock.hpp"

namespace varto {

std::chrono::seconds LocalOffset(std::chrono::sys_seconds time) {
  const std::time_t seconds = static_cast<std::time_t>(time.time_since_epoch().count());
  tm local{};
  // An instant the C library cannot place: UTC, which still names the same
  // moment.
  if (localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds{0};
  return std::chrono::seconds{local.tm_gmtoff};
}

}  // namespace varto
