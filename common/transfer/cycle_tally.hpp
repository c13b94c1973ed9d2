#pragma once
// What one cycle did, kept as it goes, for the status it leaves behind:
// files and bytes moved, files that failed, and whether an error ended it.
#include <cstdint>
#include <string>

#include "common/files/cycle_status.hpp"

namespace varto {

struct CycleTally : CycleCounts {
  // No connection, or an error that ended the cycle.
  bool ended = false;
  // A connection (of one UP folder) that could not be made.
  bool unconnected = false;
  // The text of the last error line the cycle logged; empty when none.
  std::string lastError;

  void Moved(std::uint64_t bytes) {
    ++filesMoved;
    bytesMoved += bytes;
  }
  void Failed(std::uint64_t files, const std::string& line) {
    filesFailed += files;
    lastError = line;
  }
  void NotConnected(std::uint64_t files, const std::string& line) {
    Failed(files, line);
    unconnected = true;
  }
  void Ended(const std::string& line) {
    ended = true;
    lastError = line;
  }
  [[nodiscard]] CycleOutcome Outcome() const {
    // Nothing moved for want of a connection is a failed cycle too.
    if (ended || (unconnected && filesMoved == 0)) return CycleOutcome::Failed;
    return filesFailed > 0 ? CycleOutcome::Partial : CycleOutcome::Ok;
  }
};

}  // namespace varto
