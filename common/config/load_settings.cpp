/*
 * Builds the service's settings as a list of name=value lines. The configuration key's values come
 * first, because they hold the paths of the two key files; the deciphered lines of those files
 * follow under their direction's prefix, and last come two flags computed from the lines before
 * them. Lines are appended to what the caller passes in, so the list should start empty.
 * Deciphered text and temporary lines are wiped, as they hold passwords.
 */
#include "common/config/load_settings.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "common/base/secure_wipe.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/certificate_pins.hpp"
#include "common/config/setting_names.hpp"

namespace varto {
namespace {

enum class ValueType { String, Integer, Boolean };

// One value of the key: the name it is read under, how it is read, and the name its settings line
// gets.
struct ConfigValue {
  std::string_view name;
  ValueType type;
  std::string_view line;
};

// Table order is the order of the lines in the settings. The assembly reads
// two values under other names: RootDirUp as Root, ArchivDirUp as Archiv.
constexpr std::array<ConfigValue, 22> kConfigValues{{
    {config_value::kRootDirUp, ValueType::String, setting::kRoot},
    {config_value::kArchivDirUp, ValueType::String, setting::kArchiv},
    {setting::kLogDirUp, ValueType::String, setting::kLogDirUp},
    {setting::kLogDirDown, ValueType::String, setting::kLogDirDown},
    {setting::kIntervalDown, ValueType::Integer, setting::kIntervalDown},
    {setting::kIntervalUp, ValueType::Integer, setting::kIntervalUp},
    {setting::kKeyFileUp, ValueType::String, setting::kKeyFileUp},
    {setting::kKeyFileDown, ValueType::String, setting::kKeyFileDown},
    {setting::kTargetDir, ValueType::String, setting::kTargetDir},
    {setting::kMessageDir, ValueType::String, setting::kMessageDir},
    {setting::kLogSizeUp, ValueType::Integer, setting::kLogSizeUp},
    {setting::kLogSizeDown, ValueType::Integer, setting::kLogSizeDown},
    {setting::kLogFileNotFoundDown, ValueType::Boolean, setting::kLogFileNotFoundDown},
    {setting::kLogFileNotFoundUp, ValueType::Boolean, setting::kLogFileNotFoundUp},
    {setting::kUploadTempNameUp, ValueType::Boolean, setting::kUploadTempNameUp},
    {setting::kMinFileAgeUp, ValueType::Integer, setting::kMinFileAgeUp},
    {setting::kStateDir, ValueType::String, setting::kStateDir},
    {setting::kCertificateCheck, ValueType::String, setting::kCertificateCheck},
    {setting::kLogFilesKeepUp, ValueType::Integer, setting::kLogFilesKeepUp},
    {setting::kLogFilesKeepDown, ValueType::Integer, setting::kLogFilesKeepDown},
    {setting::kTransfersUp, ValueType::Integer, setting::kTransfersUp},
    {setting::kTransfersDown, ValueType::Integer, setting::kTransfersDown},
}};

// The table above has no host, port, user or password, so these come from the key file, and
// without it the direction is incomplete. Optional values such as MinFileAgeUp are not listed, so
// their absence does not switch the direction off.
constexpr std::array<std::string_view, 10> kRequiredUp{
    setting::kRoot,       setting::kArchiv,           setting::kLogDirUp, setting::kLogSizeUp,
    setting::kIntervalUp, setting::kUpHost,           setting::kUpPort,   setting::kUpUser,
    setting::kUpPswd,     setting::kLogFileNotFoundUp};

constexpr std::array<std::string_view, 10> kRequiredDown{
    setting::kLogDirDown, setting::kLogSizeDown,        setting::kIntervalDown, setting::kTargetDir,
    setting::kMessageDir, setting::kDownHost,           setting::kDownPort,     setting::kDownUser,
    setting::kDownPswd,   setting::kLogFileNotFoundDown};

// Booleans are stored in the key as integers, and each value but 0 counts as true: 5 and -1 both
// give "1".
std::optional<std::string> ReadValueText(ConfigKey& key, const ConfigValue& value) {
  if (value.type == ValueType::String) return key.ReadString(value.name);
  const auto number = key.ReadInteger(value.name);
  if (!number) return std::nullopt;
  if (value.type == ValueType::Boolean) return *number != 0 ? "1" : "0";
  return std::to_string(*number);
}

// A missing, undecipherable or wrongly pinned file costs only its own direction. A file that
// exists but cannot be opened ends the whole load, since the SettingsError of ReadKeyFile is not
// caught here.
void AddKeyFileLines(const std::string& path, std::string_view prefix, EventSink& events,
                     Settings& settings) {
  if (path.empty()) return;
  if (!KeyFileExists(path)) {
    // The direction stays off; without a word it would look like a quiet server.
    events.ReportError("Key file " + path + " not found; no " + std::string(prefix) +
                       " cycle runs");
    return;
  }
  Settings lines;
  const WipeAtExit wipeLines(lines);
  try {
    lines = ReadKeyFile(path);
  } catch (const crypt::CipherError& failure) {
    events.ReportError("Key file " + path + " cannot be deciphered: " + failure.what());
    return;
  }
  try {
    // Called only for its exception; the lines have no prefix yet, hence the bare name.
    CertificatePins(lines, setting::kCertSha256);
  } catch (const SettingsError& failure) {
    // Without its lines the direction stays off: it never runs unpinned.
    events.ReportError("Key file " + path + ": " + failure.what() + "; no " + std::string(prefix) +
                       " cycle runs");
    return;
  }
  // Room for the lines and the two completeness flags that follow, so that
  // no copy of a password stays behind in freed memory.
  ReserveWiping(settings, settings.size() + lines.size() + 2);
  for (const std::string& line : lines) {
    // The line is built in place with its full length reserved, so that no regrowth leaves part of
    // a password in freed memory: "Up" and "Port=21" reserve 9 characters and give "UpPort=21".
    std::string& added = settings.emplace_back();
    added.reserve(prefix.size() + line.size());
    added.append(prefix).append(line);
  }
}

// The first missing name settles it: without UpPswd the line is "DoUp=0".
template <std::size_t N>
std::string Completeness(const Settings& settings, std::string_view flag,
                         const std::array<std::string_view, N>& required) {
  for (const std::string_view name : required) {
    if (!HasSetting(settings, name)) return std::string(flag) + "=0";
  }
  return std::string(flag) + "=1";
}

}  // namespace

std::string_view ConfigValueName(std::string_view line) {
  for (const ConfigValue& value : kConfigValues) {
    if (value.line == line) return value.name;
  }
  return line;
}

bool KeyFileExists(const std::string& path) {
  std::error_code error;
  // The error_code form does not throw: a path that cannot be examined counts as no file.
  return !path.empty() && std::filesystem::is_regular_file(Utf8Path(path), error);
}

Settings ReadKeyFile(const std::string& path) {
  // Binary, so that line ends reach WholeText as they stand in the file.
  std::ifstream file(Utf8Path(path), std::ios::binary);
  if (!file) throw SettingsError("Cannot open file " + path);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw SettingsError("Cannot open file " + path);
  std::string text = DecryptStringPas(WholeText(bytes));
  // The wipe runs after the returned lines have been made, so it does not touch them.
  const WipeAtExit wipeText(text);
  return SplitLines(text);
}

bool LoadSettings(const ConfigKeyOpener& openKey, EventSink& events, Settings& settings,
                  std::string& servicePath) {
  {
    // The enclosing block closes the key before the key files are read.
    const std::unique_ptr<ConfigKey> key = openKey();
    if (!key) return false;
    for (const ConfigValue& value : kConfigValues) {
      if (auto text = ReadValueText(*key, value)) {
        // A value the key lacks gets no line, which is how Completeness notices it.
        settings.push_back(std::string(value.line) + "=" + *text);
      }
    }
    // Without this value servicePath keeps what the caller had in it.
    if (auto service = key->ReadString(config_value::kService)) servicePath = *service;
  }
  AddKeyFileLines(GetSetting(settings, setting::kKeyFileUp), setting::kPrefixUp, events, settings);
  AddKeyFileLines(GetSetting(settings, setting::kKeyFileDown), setting::kPrefixDown, events,
                  settings);
  // The flags must follow the key files' lines, as UpHost, DownHost and the like are looked up
  // among them.
  settings.push_back(Completeness(settings, setting::kDoUp, kRequiredUp));
  settings.push_back(Completeness(settings, setting::kDoDown, kRequiredDown));
  return true;
}

}  // namespace varto
