#pragma once
// The DOWN direction: every file of the FTP login directory is fetched,
// deciphered into the target or the message directory by its extension and
// removed from the server.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/transfer/cycle_context.hpp"
#include "common/transfer/cycle_tally.hpp"
#include "common/transfer/target_decipher.hpp"

namespace varto {

class DownloadCycle {
 public:
  explicit DownloadCycle(const CycleContext& context) : context_(context) {}

  // One run. Only an empty TargetDir or MessageDir and a log line that
  // cannot be written get out of it.
  void CheckDownMode();

  // Treats every entry of the listing; an error ends that entry only. Of
  // the names that are no plain file names, the first kMaxInvalidNameLines
  // get their error line, the rest one line with the count. With
  // "TransfersDown" above 1, the names are shared out over that many
  // connections (connection_lanes.hpp).
  static constexpr std::size_t kMaxInvalidNameLines = 100;
  void DownloadDirectory(const std::vector<std::string>& list);

  // What the last run did.
  const CycleTally& Tally() const { return tally_; }

 private:
  void DownloadOverLanes(const std::vector<std::string>& list, int count);
  // One entry over `connection`, with its error line when it fails.
  void TreatEntry(FtpConnection& connection, const std::string& name);
  void DownloadEntry(FtpConnection& connection, const std::string& name);
  // Fetches the file and, when it has a target, deciphers it there as it
  // arrives; the steps of one entry after its name has been checked.
  void ReceiveAndPlace(FtpConnection& connection, const std::string& name,
                       const std::string& target, std::optional<TargetDecipher>& decipher);
  void Log(const std::string& message) const;
  // The error line of one entry, or of what ends the run.
  void LogFailure(const std::string& line);
  void LogEnd(const std::string& line);

  const CycleContext& context_;
  std::mutex mutex_;  // the tally and the count of invalid names, between connections
  CycleTally tally_;
  std::size_t invalid_ = 0;
};

}  // namespace varto
