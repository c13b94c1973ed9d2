#include <windows.h>

#include <cstdint>

#include "common/base/local_clock.hpp"

namespace varto {
namespace {

// 100 ns steps from 1.1.1601 to 1.1.1970.
constexpr std::int64_t kEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;

}  // namespace

std::chrono::seconds LocalOffset(std::chrono::sys_seconds time) {
  const std::int64_t ticks = time.time_since_epoch().count() * kTicksPerSecond + kEpochTicks;
  FILETIME file{};
  file.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
  file.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  // The zone's rules for the year of `time`, not today's offset: a cycle
  // before a change to summer time keeps its own.
  if (!::FileTimeToSystemTime(&file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    // UTC still names the same moment.
    return std::chrono::seconds{0};
  }
  const LocalTime wall{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                       local.wMinute, local.wSecond, 0};
  return std::chrono::seconds{LocalSeconds(wall) - time.time_since_epoch().count()};
}

}  // namespace varto
