/*
 * Throws when a directory setting is empty, naming it as the configuration key does: an empty Root
 * is reported as RootDirUp.
 */
#include "common/config/directory_setting.hpp"

#include <stdexcept>
#include <string>

#include "common/config/load_settings.hpp"

namespace varto {

void RequireDirectorySetting(const Settings& settings, std::string_view name) {
  if (GetSetting(settings, name).empty()) {
    throw std::runtime_error(std::string(ConfigValueName(name)) +
                             " is empty: no directory to work in");
  }
}

}  // namespace varto
