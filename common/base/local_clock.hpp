#pragma once
// Defined by platform/*/local_clock_*.cpp.
#include "common/base/clock.hpp"

namespace varto {

// The system's local clock.
Clock& SystemClock();

}  // namespace varto
