#pragma once
// A file of the state folder that those who watch the service read; defined
// by platform/*/watched_state_file_*.cpp.
#include <string>

#include "common/files/staged_file.hpp"

namespace varto {

// Makes a new file for writing at `path`, readable by the service's group
// and root (Linux: mode 0640 whatever the umask) or by SYSTEM,
// Administrators and the process's account (Windows). What lies under the
// name (a partial file a killed process left, a link) is removed first, as
// itself, never followed. "Cannot create file <path>: <why>".
UniqueFile CreateWatchedStateFile(const std::string& path);

}  // namespace varto
