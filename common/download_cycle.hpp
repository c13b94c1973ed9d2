#pragma once
// The DOWN direction: every file of the FTP login directory is fetched,
// deciphered into the target or the message directory by its extension and
// removed from the server.
#include <string>
#include <vector>

#include "cycle_context.hpp"

namespace varto {

class DownloadCycle {
 public:
  explicit DownloadCycle(const CycleContext& context) : context_(context) {}

  // One run. Only a log line that cannot be written gets out of it.
  void CheckDownMode();

  // Treats every entry of the listing; an error ends that entry only.
  void DownloadDirectory(const std::vector<std::string>& list);

 private:
  void DownloadEntry(const std::string& name);
  void Log(const std::string& message) const;

  const CycleContext& context_;
};

}  // namespace varto
