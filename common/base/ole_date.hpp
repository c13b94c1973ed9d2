#pragma once
// The OLE Automation date that other programs read from the registry: days
// since 30 December 1899 00:00, the time of day as the fraction.
#include <array>

#include "common/base/clock.hpp"

namespace varto {

double OleDate(const LocalTime& time);

// `time` less `minutes`, to the millisecond, across midnight, month and year.
double OleDateMinutesBefore(const LocalTime& time, int minutes);

// The value as stored: an IEEE 754 double, little-endian.
std::array<unsigned char, 8> OleDateBytes(double date);

}  // namespace varto
