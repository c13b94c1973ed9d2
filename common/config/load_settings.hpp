#pragma once
#include <string>
#include <string_view>

#include "common/base/event_sink.hpp"
#include "common/config/config_key.hpp"
#include "common/config/settings.hpp"

namespace varto {

// The name of the key's value that a settings line is read from: "RootDirUp"
// for "Root", "ArchivDirUp" for "Archiv", the line's own name for the others.
std::string_view ConfigValueName(std::string_view line);

// Whether a key file exists at the path: a file, not a directory.
bool KeyFileExists(const std::string& path);

// A key file's name=value lines: its bytes as whole text, deciphered, split
// into lines. Throws SettingsError "Cannot open file <path>" when it cannot be
// read and CipherError when it does not decipher.
Settings ReadKeyFile(const std::string& path);

// Assembles the service's settings: the key's values in their fixed order,
// the lines of the UP and DOWN key files with the prefixes "Up" and "Down",
// then "DoUp=" and "DoDown=" saying whether each direction is complete.
// Returns false only when the key does not exist. Throws SettingsError for a
// value of the wrong type, a value that cannot be read or a key file that
// cannot be opened. A key file that does not decipher, or holds a malformed
// "CertSha256" line, adds no lines; the reason goes to the event sink.
bool LoadSettings(const ConfigKeyOpener& openKey, EventSink& events, Settings& settings,
                  std::string& servicePath);

}  // namespace varto
