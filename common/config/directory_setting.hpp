#pragma once
#include <string_view>

#include "common/config/settings.hpp"

namespace varto {

// Throws "<value> is empty: no directory to work in", naming the key's value
// the setting is read from, when the directory setting `name` is empty: joined
// to a name, it would lead to the root.
void RequireDirectorySetting(const Settings& settings, std::string_view name);

}  // namespace varto
