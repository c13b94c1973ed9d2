#pragma once
#include <memory>

#include "../../common/config_key.hpp"

namespace varto {

// HKEY_LOCAL_MACHINE\Software\Marbex\FTPVartoFile, opened read-only (never
// created). Null when the key does not exist.
std::unique_ptr<ConfigKey> OpenRegistryConfigKey();

}  // namespace varto
