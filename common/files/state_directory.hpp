#pragma once
// The service's own folder ("StateDir"); defined by
// platform/*/state_directory_*.cpp.
#include <string>

namespace varto {

// /var/lib/ftpvarto, or %ProgramData%\FTPVarto.
std::string DefaultStateDirectory();

// Creates the folder with owner-only access when it is missing. One that is
// there must be a real folder (no link) that others cannot write: what is
// in it decides which servers get the password. Throws std::runtime_error
// "Cannot use state folder <path>: <why>".
void PrepareStateDirectory(const std::string& path);

}  // namespace varto
