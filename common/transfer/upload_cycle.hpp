#pragma once
// The UP direction: every .xml and .txt file in a subdirectory of the upload
// root is enciphered, sent into the FTP directory named like the
// subdirectory, and moved into the archive tree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/files/held_directory.hpp"
#include "common/transfer/cycle_context.hpp"
#include "common/transfer/cycle_tally.hpp"

namespace varto {

class UploadCycle {
 public:
  explicit UploadCycle(const CycleContext& context) : context_(context) {}

  // One run. An error is logged and thrown on to the scheduler.
  void CheckUpMode();
  void CollectUploadFiles(const std::string& rootSlash, const std::string& sub);
  // `folder` is the subdirectory, held while its files are treated; none
  // for a plain file of the root.
  void CryptAndUploadFiles(const std::string& rootSlash, const std::string& sub,
                           const std::vector<std::string>& files,
                           const std::optional<HeldDirectory>& folder);
  // Sends the enciphered copy: the bytes sent, none (after its error line)
  // when it failed.
  std::optional<std::uint64_t> UploadFile(const std::string& temp, const std::string& name);

  // What the last run did.
  const CycleTally& Tally() const { return tally_; }

 private:
  // `archive` is the subdirectory's archive folder, held once it exists.
  void UploadOne(const std::string& temp, const HeldDirectory& folder, const std::string& sub,
                 const std::string& name, std::optional<HeldDirectory>& archive);
  // Modified less than MinFileAgeUp seconds ago.
  bool IsTooYoung(const FileStamp& stamp) const;
  // After STOR: the server's SIZE of `remote` against the bytes sent, when
  // the server answers SIZE. A difference throws.
  void VerifyStoredSize(const std::string& remote, std::uint64_t sent);
  // A failed upload's copy on the server goes; a refusal is logged.
  void RemoveServerCopy(const std::string& remote);
  void Log(const std::string& message) const;
  // The error line of `files` files, or of what ends the run.
  void LogFailure(std::uint64_t files, const std::string& line);
  void LogEnd(const std::string& line);

  const CycleContext& context_;
  bool leaseNoteSaid_ = false;
  CycleTally tally_;
};

}  // namespace varto
