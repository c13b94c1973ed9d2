#include "common/config/transfers_setting.hpp"

#include "common/base/text_number.hpp"
#include "common/config/setting_names.hpp"

namespace varto {

TransfersChoice TransfersSetting(const Settings& settings, std::string_view mode) {
  const char* name = mode == kModeUp ? setting::kTransfersUp : setting::kTransfersDown;
  const std::string text = GetSetting(settings, name);
  if (text.empty()) return {};
  const auto count = ParseInt32(text);
  if (count && *count >= 1 && *count <= kMostTransfers) return {*count, {}};
  // fixed text
  return {1, "Invalid " + std::string(name) + " " + text + ": a number from 1 to " +
                 std::to_string(kMostTransfers) + "; " + std::string(mode) + " uses 1"};
}

}  // namespace varto
