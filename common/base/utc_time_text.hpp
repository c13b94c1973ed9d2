#pragma once
// A UTC time point as the check shows it.
#include <chrono>
#include <string>

namespace varto {

// "2026-12-31 23:59:59 UTC"
std::string UtcTimeText(std::chrono::sys_seconds time);

// ISO 8601: "2026-12-31T23:59:59Z"
std::string UtcTimeIso(std::chrono::sys_seconds time);

}  // namespace varto
