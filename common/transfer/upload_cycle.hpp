#pragma once
// The UP direction: every .xml and .txt file in a subdirectory of the upload
// root is enciphered, sent into the FTP directory named like the
// subdirectory, and moved into the archive tree.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/files/held_directory.hpp"
#include "common/transfer/cycle_context.hpp"
#include "common/transfer/cycle_tally.hpp"

namespace varto {

class UploadCycle {
 public:
  explicit UploadCycle(const CycleContext& context) : context_(context) {}

  // One run. An error is logged and thrown on to the scheduler. With
  // "TransfersUp" above 1, that many connections send at once, each
  // standing in the FTP folder of the subdirectory it sends from
  // (connection_lanes.hpp).
  void CheckUpMode();
  // Sends the enciphered copy at `copy` as `name`: the bytes sent, none
  // (after its error line) when it failed.
  std::optional<std::uint64_t> UploadFile(FtpConnection& connection, const std::string& copy,
                                          const std::string& name);

  // What the last run did.
  const CycleTally& Tally() const { return tally_; }

 private:
  // One subdirectory's files that may go, its folder held while they are
  // treated and its archive folder once it exists.
  struct Batch {
    Batch(std::string subName, HeldDirectory held, std::vector<std::string> names)
        : sub(std::move(subName)), folder(std::move(held)), files(std::move(names)) {}

    std::string sub;
    HeldDirectory folder;
    std::vector<std::string> files;
    std::mutex archiveMutex;  // the archive folder is made by the first move
    std::optional<HeldDirectory> archive;
  };
  class Lanes;

  // The subdirectory's batch; none, after its lines, when nothing of it goes.
  std::unique_ptr<Batch> PrepareBatch(const std::string& rootSlash, const std::string& sub);
  // Every file of the batch over the cycle's own connection.
  void SendBatch(Batch& batch);
  void UploadOverLanes(const std::string& rootSlash, const std::vector<std::string>& subs,
                       int count);
  // `temp` is the temporary folder, where the enciphered copy is staged.
  void UploadOne(FtpConnection& connection, const std::string& temp, Batch& batch,
                 const std::string& name);
  // Modified less than MinFileAgeUp seconds ago.
  bool IsTooYoung(const FileStamp& stamp) const;
  // After STOR: the server's SIZE of `remote` against the bytes sent, when
  // the server answers SIZE. A difference throws.
  void VerifyStoredSize(FtpConnection& connection, const std::string& remote, std::uint64_t sent);
  // A failed upload's copy on the server goes; a refusal is logged.
  void RemoveServerCopy(FtpConnection& connection, const std::string& remote);
  void Log(const std::string& message) const;
  // The error line of `files` files, or of what ends the run.
  void LogFailure(std::uint64_t files, const std::string& line);
  void LogEnd(const std::string& line);

  const CycleContext& context_;
  std::atomic<bool> leaseNoteSaid_ = false;
  std::mutex mutex_;  // the tally, between connections
  CycleTally tally_;
};

}  // namespace varto
