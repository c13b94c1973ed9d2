#pragma once
// Settings: the service's configuration as an unsorted list of name=value
// lines. A line's name is the text before its first "="; names compare
// without regard to ASCII letter case; lines without "=" have no name.
#include <string>
#include <string_view>
#include <vector>

namespace varto {

using Settings = std::vector<std::string>;

// The value of the first line with that name, empty when there is none.
std::string GetSetting(const Settings& settings, std::string_view name);

// The values of every line with that name, in their order.
std::vector<std::string> GetAllSettings(const Settings& settings, std::string_view name);

// Whether some line has that name (an empty value counts).
bool HasSetting(const Settings& settings, std::string_view name);

}  // namespace varto
