#pragma once
// What GetTempDirectory (temp_directory.hpp) asks of the operating system;
// defined by platform/*/temp_directory_*.cpp.
#include <cstdint>
#include <string>

namespace varto {

// The system's temporary directory plus the usual name of ours, without the
// separator at its end. Throws std::runtime_error.
std::string UsualTempDirectory();

// Creates the directory with owner-only access when it is missing. Empty when
// it is a real directory of ours that no one else can enter; otherwise why it
// is not.
std::string ClaimPrivateDirectory(const std::string& path);

// A new directory of ours alone whose name is `usual` with a random ending.
// Throws std::runtime_error.
std::string MakeFreshPrivateDirectory(const std::string& usual);

// The id of this process.
std::uint32_t CurrentProcessId();

// False when no process of that id runs now (it ended, or never was); true
// while one runs, also one we may not look at.
bool ProcessIsAlive(std::uint32_t id);

}  // namespace varto
