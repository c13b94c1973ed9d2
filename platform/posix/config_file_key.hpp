#pragma once
// The Linux stand-in for the registry key: a text file of Name=Value lines.
// The name runs up to the first "=", the value is the rest of the line as it
// stands; names compare without regard to case; blank lines and lines that
// start with "#" are ignored. An integer value must be a decimal number.
#include <memory>
#include <string>

#include "common/config/config_key.hpp"

namespace varto {

// Null when no file exists at the path. Throws SettingsError "Cannot open
// file <path>: <reason>" when it cannot be opened (a folder, not a regular
// file, larger than 1 MiB), "Cannot read file <path>: <reason>", and names
// the line of any line that is not Name=Value or repeats a name.
std::unique_ptr<ConfigKey> OpenConfigFileKey(const std::string& path);

}  // namespace varto
