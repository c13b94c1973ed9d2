/*
 * Builds the service's settings as one flat list of "name=value" lines. LoadSettings first appends
 * a line for each value present in the configuration key, then looks up the key file paths among
 * those same lines and appends the deciphered contents under a direction prefix. The two
 * completeness flags come last because they check the names gathered by both earlier steps. The
 * list is the caller's and only grows, so lines added before an exception stay in it.
 */
#include "common/load_settings.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "common/cipher.hpp"
#include "common/text_lines.hpp"
#include "common/utf8_path.hpp"

namespace varto {
namespace {

enum class ValueType { String, Integer, Boolean };

struct ConfigValue {
  // `name` is looked up in the key and `line` is written to the settings; they can differ, so
  // RootDirUp becomes "Root=...", the name kRequiredUp asks for.
  std::string_view name;
  ValueType type;
  std::string_view line;
};

// Table order is the order of the lines in the settings.
constexpr std::array<ConfigValue, 14> kConfigValues{{
    {"RootDirUp", ValueType::String, "Root"},
    {"ArchivDirUp", ValueType::String, "Archiv"},
    {"LogDirUp", ValueType::String, "LogDirUp"},
    {"LogDirDown", ValueType::String, "LogDirDown"},
    {"IntervalDown", ValueType::Integer, "IntervalDown"},
    {"IntervalUp", ValueType::Integer, "IntervalUp"},
    {"KeyFileUp", ValueType::String, "KeyFileUp"},
    {"KeyFileDown", ValueType::String, "KeyFileDown"},
    {"TargetDir", ValueType::String, "TargetDir"},
    {"MessageDir", ValueType::String, "MessageDir"},
    {"LogSizeUp", ValueType::Integer, "LogSizeUp"},
    {"LogSizeDown", ValueType::Integer, "LogSizeDown"},
    {"LogFileNotFoundDown", ValueType::Boolean, "LogFileNotFoundDown"},
    {"LogFileNotFoundUp", ValueType::Boolean, "LogFileNotFoundUp"},
}};

// Names as they stand after prefixing: "UpHost" is met by a key file line "Host=..." that
// AddKeyFileLines turned into "UpHost=...", while "Root" comes from the key.
constexpr std::array<std::string_view, 10> kRequiredUp{
    "Root",   "Archiv", "LogDirUp", "LogSizeUp", "IntervalUp",
    "UpHost", "UpPort", "UpUser",   "UpPswd",    "LogFileNotFoundUp"};

constexpr std::array<std::string_view, 10> kRequiredDown{
    "LogDirDown", "LogSizeDown", "IntervalDown", "TargetDir", "MessageDir",
    "DownHost",   "DownPort",    "DownUser",     "DownPswd",  "LogFileNotFoundDown"};

// An absent value gives nullopt and so no line, which Completeness later sees as missing. Booleans
// are read as integers and normalised: 5 gives "1", 0 gives "0".
std::optional<std::string> ReadValueText(ConfigKey& key, const ConfigValue& value) {
  if (value.type == ValueType::String) return key.ReadString(value.name);
  const auto number = key.ReadInteger(value.name);
  if (!number) return std::nullopt;
  if (value.type == ValueType::Boolean) return *number != 0 ? "1" : "0";
  return std::to_string(*number);
}

void AddKeyFileLines(const std::string& path, std::string_view prefix, EventSink& events,
                     Settings& settings) {
  if (path.empty()) return;
  if (!KeyFileExists(path)) {
    // The direction stays off; without a word it would look like a quiet server.
    events.ReportError("Key file " + path + " not found; no " + std::string(prefix) +
                       " cycle runs");
    return;
  }
  // Filled completely before anything is appended, so a cipher failure leaves no partial lines.
  // Only CipherError is caught; a SettingsError from a file that cannot be opened goes on to
  // LoadSettings' caller.
  Settings lines;
  try {
    lines = ReadKeyFile(path);
  } catch (const CipherError& failure) {
    events.ReportError("Key file " + path + " cannot be deciphered: " + failure.what());
    return;
  }
  for (const std::string& line : lines) {
    settings.push_back(std::string(prefix) + line);
  }
}

template <std::size_t N>
std::string Completeness(const Settings& settings, std::string_view flag,
                         const std::array<std::string_view, N>& required) {
  for (const std::string_view name : required) {
    if (!HasSetting(settings, name)) return std::string(flag) + "=0";
  }
  return std::string(flag) + "=1";
}

}  // namespace

bool KeyFileExists(const std::string& path) {
  // The error_code overload reports a failed lookup as false instead of throwing.
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(Utf8Path(path), error);
}

Settings ReadKeyFile(const std::string& path) {
  // Binary mode keeps the enciphered bytes from line-end translation on Windows.
  std::ifstream file(Utf8Path(path), std::ios::binary);
  if (!file) throw SettingsError("Cannot open file " + path);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw SettingsError("Cannot open file " + path);
  return SplitLines(DecryptStringPas(WholeText(bytes)));
}

bool LoadSettings(const ConfigKeyOpener& openKey, EventSink& events, Settings& settings,
                  std::string& servicePath) {
  {
    // Scoped so that the key is released before the key files are read.
    const std::unique_ptr<ConfigKey> key = openKey();
    if (!key) return false;
    for (const ConfigValue& value : kConfigValues) {
      if (auto text = ReadValueText(*key, value)) {
        settings.push_back(std::string(value.line) + "=" + *text);
      }
    }
    if (auto service = key->ReadString("Service")) servicePath = *service;
  }
  AddKeyFileLines(GetSetting(settings, "KeyFileUp"), "Up", events, settings);
  AddKeyFileLines(GetSetting(settings, "KeyFileDown"), "Down", events, settings);
  settings.push_back(Completeness(settings, "DoUp", kRequiredUp));
  settings.push_back(Completeness(settings, "DoDown", kRequiredDown));
  return true;
}

}  // namespace varto
