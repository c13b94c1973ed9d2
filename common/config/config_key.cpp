/*
 * Builds the texts of configuration failures, with the value's name in quotes: Failed to get data
 * for 'LogSizeUp'.
 */
#include "common/config/config_key.hpp"

namespace varto {

std::string InvalidDataType(std::string_view name) {
  return "Invalid data type for '" + std::string(name) + "'";
}

std::string FailedToGetData(std::string_view name) {
  return "Failed to get data for '" + std::string(name) + "'";
}

std::string FailedToSetData(std::string_view name) {
  return "Failed to set data for '" + std::string(name) + "'";
}

}  // namespace varto
