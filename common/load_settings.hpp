#pragma once
#include <string>

#include "config_key.hpp"
#include "event_sink.hpp"
#include "settings.hpp"

namespace varto {

// Assembles the service's settings: the key's values in their fixed order,
// the lines of the UP and DOWN key files with the prefixes "Up" and "Down",
// then "DoUp=" and "DoDown=" saying whether each direction is complete.
// Returns false only when the key does not exist. Throws SettingsError for a
// value of the wrong type, a value that cannot be read or a key file that
// cannot be opened. A key file that does not decipher adds no lines; the
// reason goes to the event sink.
bool LoadSettings(const ConfigKeyOpener& openKey, EventSink& events, Settings& settings,
                  std::string& servicePath);

}  // namespace varto
