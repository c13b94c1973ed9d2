/*
 * Warns about secret files that others may read or change. Each path is examined at most once, and
 * a failure to read its rights becomes a warning too, so neither outcome stops the caller.
 */
#include "common/config/secret_warnings.hpp"

#include <exception>
#include <set>

#include "common/cipher/cipher.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/secret_readers.hpp"
#include "common/config/setting_names.hpp"

namespace varto {

void WarnIfOthersRead(EventSink& events, std::string_view what, const std::string& name,
                      const std::function<std::string()>& otherReaders) {
  const std::string subject = std::string(what) + " " + name;
  try {
    const std::string readers = otherReaders();
    if (!readers.empty())
      events.ReportWarning(subject + " can be read or changed by others: " + readers);
  } catch (const std::exception& failure) {
    events.ReportWarning(subject + ": " + failure.what());
  }
}

void WarnOfReadableSecrets(const Settings& settings, EventSink& events) {
  std::set<std::string> checked;
  const auto check = [&](std::string_view what, const std::string& path) {
    // insert tells whether the path is new: a key file shared by both directions is examined once,
    // not twice. Paths are compared as text.
    if (!KeyFileExists(path) || !checked.insert(path).second) return;
    WarnIfOthersRead(events, what, path, [&] { return OtherReaders(path); });
  };
  check("Cipher key file", CipherKeyFilePath());
  check("Key file", GetSetting(settings, setting::kKeyFileUp));
  check("Key file", GetSetting(settings, setting::kKeyFileDown));
}

}  // namespace varto
