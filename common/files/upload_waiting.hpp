#pragma once
// The files that wait at the UP direction's sources, for the status check.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace varto {

struct WaitingUploads {
  std::size_t files = 0;
  // The modification time of the oldest; none when no file waits.
  std::optional<std::chrono::system_clock::time_point> oldest;
};

// The .xml and .txt files of the folders UP sends from (upload_root.hpp);
// files that are too new to go yet count too, for they wait as well. Each
// folder is opened without following a link. Throws std::runtime_error
// "Cannot read directory <path>: <why>" for a root (a missing one too) or a
// folder that cannot be read.
WaitingUploads CountWaitingUploads(const std::string& root);

}  // namespace varto
