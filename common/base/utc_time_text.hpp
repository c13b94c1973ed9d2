#pragma once
// A UTC time point as the check shows it, and a moment of the wall clock
// with its offset from UTC, as the status files keep it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace varto {

// "2026-12-31 23:59:59 UTC"
std::string UtcTimeText(std::chrono::sys_seconds time);

// ISO 8601: "2026-12-31T23:59:59Z"
std::string UtcTimeIso(std::chrono::sys_seconds time);

// A moment and the offset of the local wall clock at it (east positive).
struct OffsetTime {
  std::chrono::sys_seconds time;
  std::chrono::seconds offset{0};
  friend bool operator==(const OffsetTime&, const OffsetTime&) = default;
};

// ISO 8601 in the wall clock's time: "2027-01-02T21:20:00+01:00".
std::string OffsetTimeIso(const OffsetTime& time);

// Exactly that form back: "YYYY-MM-DDThh:mm:ss" and "+hh:mm", "-hh:mm" or
// "Z", each field in its range. None for anything else.
std::optional<OffsetTime> ParseOffsetTimeIso(std::string_view text);

}  // namespace varto
