#pragma once
// How many connections a direction works with at once.
#include <string>
#include <string_view>

#include "common/config/settings.hpp"

namespace varto {

inline constexpr int kMostTransfers = 8;

struct TransfersChoice {
  int count = 1;
  // Why the setting was not taken; empty when it was (or is not set).
  std::string refusal;
};

// "TransfersUp" or "TransfersDown" of the mode: a whole number from 1 to
// kMostTransfers. Anything else is refused and the mode works with 1.
TransfersChoice TransfersSetting(const Settings& settings, std::string_view mode);

}  // namespace varto
