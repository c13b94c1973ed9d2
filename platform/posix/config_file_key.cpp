/*
 * Reads a text file of settings once, checks it whole, and then answers lookups from memory.
 * OpenConfigFileKey opens the path, checks the kind of file on the open descriptor, reads the text
 * up to a size limit and splits it into name and value pairs. Those pairs move into a
 * ConfigFileKey, which searches them at each read, so later edits to the file are not seen. Errors
 * of form surface at opening, but a value that is not an integer only when it is asked for as one.
 */
#include "platform/posix/config_file_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "common/base/text_case.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/text_number.hpp"
#include "common/config/settings.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {
namespace {

// Far more than any config file holds: a file named by mistake is not read
// whole into memory.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

class ConfigFileKey final : public ConfigKey {
 public:
  explicit ConfigFileKey(std::vector<std::pair<std::string, std::string>> values)
      : values_(std::move(values)) {}

  std::optional<std::string> ReadString(std::string_view name) override { return Find(name); }

  // An absent name gives nullopt, so the caller can tell it from a value that is present but does
  // not parse, which throws.
  std::optional<std::int32_t> ReadInteger(std::string_view name) override {
    const auto text = Find(name);
    if (!text) return std::nullopt;
    const auto value = ParseInt32(*text);
    if (!value) throw SettingsError(InvalidDataType(name));
    return value;
  }

 private:
  // A linear search; the first match is the only one, since OpenConfigFileKey refuses names that
  // differ only in case.
  std::optional<std::string> Find(std::string_view name) const {
    for (const auto& [valueName, value] : values_) {
      if (SameTextAscii(valueName, name)) return value;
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

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason) {
  throw SettingsError("Cannot open file " + path + ": " + reason);
}

std::string SystemErrorText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// The whole file, read through the descriptor that was checked.
std::string ReadConfigText(const std::string& path, int descriptor) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure: the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SettingsError("Cannot read file " + path + ": " + SystemErrorText(errno));
    if (got == 0) return text;
    // Tested before appending, so the text never grows past the limit; a file of exactly 1048576
    // bytes still passes.
    if (text.size() + static_cast<std::size_t>(got) > kMaxConfigBytes) {
      CannotOpen(path, "it is larger than " + std::to_string(kMaxConfigBytes) + " bytes");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::unique_ptr<ConfigKey> OpenConfigFileKey(const std::string& path) {
  // No wait on a FIFO named as the file.
  const UniqueDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) {
    // Only a missing file, or a path that runs through something that is not a folder, counts as
    // no file; other failures throw.
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    CannotOpen(path, SystemErrorText(errno));
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) CannotOpen(path, SystemErrorText(errno));
  // Opening a folder read-only succeeds, so it has to be caught here.
  if (S_ISDIR(info.st_mode)) CannotOpen(path, SystemErrorText(EISDIR));
  if (!S_ISREG(info.st_mode)) CannotOpen(path, "it is not a regular file");
  const std::string text = ReadConfigText(path, file.Get());
  std::vector<std::pair<std::string, std::string>> values;
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // among all lines.
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    // "=x" is refused for its empty name, while "Name=" is accepted with an empty value.
    if (equals == std::string::npos || equals == 0) {
      BadLine(path, number, "not a Name=Value line");
    }
    std::string name = line.substr(0, equals);
    for (const auto& known : values) {
      if (SameTextAscii(known.first, name)) BadLine(path, number, "'" + name + "' is given twice");
    }
    // Nothing is trimmed and only the first "=" splits: "A = b=c" gives the name "A " and the
    // value " b=c".
    values.emplace_back(std::move(name), line.substr(equals + 1));
  }
  return std::make_unique<ConfigFileKey>(std::move(values));
}

}  // namespace varto
