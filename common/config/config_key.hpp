#pragma once
// The configuration key the service reads its settings from: the registry key
// on Windows, a Name=Value text file on Linux.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varto {

// A failure while reading the configuration; its text is the one logged.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConfigKey {
 public:
  virtual ~ConfigKey() = default;

  // nullopt when the value does not exist. Throws SettingsError with
  // "Invalid data type for '<name>'" when the value is not a string, and
  // "Failed to get data for '<name>'" when it cannot be read.
  virtual std::optional<std::string> ReadString(std::string_view name) = 0;

  // The same for a 32-bit integer.
  virtual std::optional<std::int32_t> ReadInteger(std::string_view name) = 0;
};

// Opens the key read-only: null when the key does not exist; throws
// SettingsError for any other failure.
using ConfigKeyOpener = std::function<std::unique_ptr<ConfigKey>()>;

std::string InvalidDataType(std::string_view name);
std::string FailedToGetData(std::string_view name);
std::string FailedToSetData(std::string_view name);

}  // namespace varto
