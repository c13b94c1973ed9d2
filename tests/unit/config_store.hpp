#pragma once
// Writes the configuration key that LoadSettings reads: the real registry key
// on Windows, a config file on Linux. The key does not exist until the first
// value is set, and is removed again when the store goes.
#include <cstdint>
#include <memory>
#include <string>

#include "common/config/config_key.hpp"

namespace varto::test {

class ConfigStore {
 public:
  static std::unique_ptr<ConfigStore> Create();
  virtual ~ConfigStore() = default;

  virtual void SetString(const std::string& name, const std::string& value) = 0;
  // An expandable string (REG_EXPAND_SZ); a plain value in a config file.
  virtual void SetExpandString(const std::string& name, const std::string& value) = 0;
  virtual void SetInteger(const std::string& name, std::int32_t value) = 0;
  // A value that no integer reading accepts.
  virtual void SetWrongType(const std::string& name) = 0;

  virtual ConfigKeyOpener Opener() = 0;
};

}  // namespace varto::test
