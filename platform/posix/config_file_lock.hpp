#pragma once
// One daemon per config file: the process holds an exclusive flock on the
// file for its life, so that the units and a run by hand on the same
// settings exclude each other.
#include <sys/types.h>

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/posix/unique_descriptor.hpp"

namespace varto {

// The exit status of a run that found its config file held: EX_TEMPFAIL,
// "try again later".
inline constexpr int kConfigFileInUseStatus = 75;

// Another process holds the lock; the text names the file and, where the
// system tells it, that process.
class ConfigFileInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cannot open config file <path>: <reason>".
std::string CannotOpenConfigFile(const std::string& path, int code);

// Opens the config file read-only and locks it; the lock lasts as long as
// the descriptor. Throws ConfigFileInUse ("Config file <path> is in use by
// another ftpvarto-service (pid <n>); this one ends", without the pid when
// it cannot be found), SettingsError CannotOpenConfigFile when the file
// cannot be opened or is not a regular file, and SettingsError "Cannot lock
// config file <path>: <reason>".
UniqueDescriptor LockConfigFile(const std::string& path);

// The pid of the process holding an flock on the file (device, inode), read
// from a text in the form of /proc/locks; failing an exact line, the only
// one on that inode number. nullopt when no line names one. At most a
// bounded number of lines and bytes a line are read.
std::optional<long> FlockHolder(std::istream& locks, dev_t device, ino_t inode);

}  // namespace varto
