/*
 * Reads a whole settings file into memory once and answers lookups from that copy, so later edits
 * to the file go unseen until it is opened again. OpenConfigFileKey does all the parsing and
 * refuses repeated names, which is why Find may stop at its first match.
 */
#include "platform/posix/config_file_key.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "common/settings.hpp"
#include "common/text_case.hpp"
#include "common/text_lines.hpp"
#include "common/text_number.hpp"

namespace varto {
namespace {

class ConfigFileKey final : public ConfigKey {
 public:
  explicit ConfigFileKey(std::vector<std::pair<std::string, std::string>> values)
      : values_(std::move(values)) {}

  std::optional<std::string> ReadString(std::string_view name) override { return Find(name); }

  std::optional<std::int32_t> ReadInteger(std::string_view name) override {
    const auto text = Find(name);
    if (!text) return std::nullopt;
    const auto value = ParseInt32(*text);
    // A missing name gives nullopt, but a value that is present and does not parse throws, so a
    // typing error is not taken for an absent setting.
    if (!value) throw SettingsError(InvalidDataType(name));
    return value;
  }

 private:
  std::optional<std::string> Find(std::string_view name) const {
    for (const auto& [valueName, value] : values_) {
      if (SameText(valueName, name)) return value;
    }
    return std::nullopt;
  }

  std::vector<std::pair<std::string, std::string>> values_;
};

[[noreturn]] void BadLine(const std::string& path, int number, const std::string& reason) {
  std::string message = path;
  message += " line ";
  message += std::to_string(number);
  message += ": ";
  message += reason;
  throw SettingsError(message);
}

}  // namespace

std::unique_ptr<ConfigKey> OpenConfigFileKey(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return nullptr;
  std::ifstream file(path, std::ios::binary);
  // On Linux an ifstream can open a directory without an error, hence the separate test.
  if (!file || std::filesystem::is_directory(path, error)) {
    throw SettingsError("Cannot open file " + path);
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::pair<std::string, std::string>> values;
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // file.
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    // An equals sign at position 0 means an empty name. "A=b=c" passes as name "A" with value
    // "b=c", and "A=" gives an empty value.
    if (equals == std::string::npos || equals == 0) {
      BadLine(path, number, "not a Name=Value line");
    }
    std::string name = line.substr(0, equals);
    for (const auto& known : values) {
      if (SameText(known.first, name)) BadLine(path, number, "'" + name + "' is given twice");
    }
    values.emplace_back(std::move(name), line.substr(equals + 1));
  }
  return std::make_unique<ConfigFileKey>(std::move(values));
}

}  // namespace varto
