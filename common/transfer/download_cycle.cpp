#include "common/transfer/download_cycle.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "common/base/message_pump.hpp"
#include "common/base/path_helpers.hpp"
#include "common/base/trimmed.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/config/directory_setting.hpp"
#include "common/config/setting_names.hpp"
#include "common/config/transfers_setting.hpp"
#include "common/files/file_names.hpp"
#include "common/files/file_replacement.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/temp_directory.hpp"
#include "common/transfer/connection_lanes.hpp"

namespace varto {
namespace {

// A listed name that is no plain file name.
class InvalidFileNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

using namespace std::chrono_literals;

void DownloadCycle::Log(const std::string& message) const {
  context_.logs.WriteLog(message, kModeDown);
}

void DownloadCycle::LogFailure(const std::string& line) {
  Log(line);
  const std::lock_guard lock(mutex_);
  tally_.Failed(1, line);
}

void DownloadCycle::LogEnd(const std::string& line) {
  Log(line);
  tally_.Ended(line);
}

void DownloadCycle::CheckDownMode() {
  tally_ = CycleTally{};
  try {
    // Empty, they would name the file system's root.
    RequireDirectorySetting(context_.settings, setting::kTargetDir);
    RequireDirectorySetting(context_.settings, setting::kMessageDir);
  } catch (const std::exception& error) {
    LogEnd(std::string("Chyba při kontrole v módu DOWN:") + error.what());
    throw;  // to the event sink: no file can go anywhere
  }
  // What a process killed while writing a target left behind.
  RemovePartialFiles(GetSetting(context_.settings, setting::kTargetDir));
  RemovePartialFiles(GetSetting(context_.settings, setting::kMessageDir));
  FtpConnection& connection = context_.connection;
  try {
    if (!connection.ConnectFTP(kModeDown, "")) {
      LogEnd("Nepodařilo se připojit k FTP");
      return;
    }
    Log("        Retrieving directory contents ...");
    const FtpsClient::Listing listing = connection.Ftp().ListNames();
    Log("        Directory contents retrieved");
    if (listing.bytesLeftUnread > 0) {
      Log("        Listing cut after " + std::to_string(listing.names.size()) +
          " names: " + std::to_string(listing.bytesLeftUnread) +
          " bytes left unread for a later run");  // fixed text
    }
    DownloadDirectory(listing.names);
    connection.DisconnectFTP();
  } catch (const std::exception& error) {
    LogEnd(std::string("Chyba při kontrole v módu DOWN:") + error.what());
  }
}

void DownloadCycle::DownloadDirectory(const std::vector<std::string>& list) {
  if (list.empty() && GetSetting(context_.settings, setting::kLogFileNotFoundDown) == "1") {
    Log("Na FTP serveru nenalezen žádný soubor");
  }
  invalid_ = 0;
  const int count = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(TransfersSetting(context_.settings, kModeDown).count), list.size()));
  if (count > 1 && context_.newConnection) {
    DownloadOverLanes(list, count);
  } else {
    for (const std::string& name : list) TreatEntry(context_.connection, name);
  }
  if (invalid_ > kMaxInvalidNameLines) {
    const std::string line =
        "Chyba v metodě DownloadDirectory:Invalid file names: " + std::to_string(invalid_) +
        " in all, " + std::to_string(invalid_ - kMaxInvalidNameLines) +
        " of them not logged";  // fixed text
    Log(line);
    tally_.lastError = line;
  }
}

void DownloadCycle::DownloadOverLanes(const std::vector<std::string>& list, int count) {
  // Each name once: two connections must never fetch the same file.
  std::vector<const std::string*> names;
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : list) {
    if (seen.insert(name).second) names.push_back(&name);
  }
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> stopped = false;
  RunLanes(
      count,
      [&](int lane) {
        LaneConnection connection(context_, lane, kModeDown);
        if (lane > 0 && connection.Open("") != LaneConnection::Opened::Yes) return;
        while (!stopped && connection->Ftp().Connected()) {
          const std::size_t index = next++;
          if (index >= names.size()) break;
          LogBlock block(context_.logs);
          TreatEntry(*connection, *names[index]);
          block.Write();
        }
        if (lane > 0) connection.Close();
      },
      [&] { stopped = true; });
  // No connection is left to take them: the server keeps them for a later run.
  const std::size_t taken = std::min(next.load(), names.size());
  if (taken < names.size()) {
    const std::string line =
        "Chyba v metodě DownloadDirectory:" + std::to_string(names.size() - taken) +
        " files left for a later run: no connection is left";  // fixed text
    Log(line);
    tally_.Failed(names.size() - taken, line);
  }
}

void DownloadCycle::TreatEntry(FtpConnection& connection, const std::string& name) {
  try {
    DownloadEntry(connection, name);
  } catch (const InvalidFileNameError& error) {
    // A server can list any number of them: the first few show what it
    // does, the rest would only fill the log.
    std::unique_lock lock(mutex_);
    if (++invalid_ <= kMaxInvalidNameLines) {
      lock.unlock();
      LogFailure(std::string("Chyba v metodě DownloadDirectory:") + error.what());
    } else {
      tally_.Failed(1, tally_.lastError);
    }
  } catch (const std::exception& error) {
    LogFailure(std::string("Chyba v metodě DownloadDirectory:") + error.what());
  }
}

void DownloadCycle::DownloadEntry(FtpConnection& connection, const std::string& name) {
  if (Trimmed(name, kBlanksAndControls).empty()) return;
  // The name comes from the server: it must not lead out of our directories.
  if (!IsPlainFileName(name)) {
    throw InvalidFileNameError("Invalid file name \"" + QuotedServerText(name) + "\"");
  }
  // A copy an older version staged there goes, with the time it was given.
  const std::string temp = GetTempDirectory([this](const std::string& note) { Log(note); }) + name;
  if (FileExists(temp)) {
    DeleteLocalFile(temp);
    context_.wait(1000ms);
  }
  ProcessPendingMessages();
  std::string target;
  if (IsXmlExtension(name)) {
    target = GetSetting(context_.settings, setting::kTargetDir) + kPathSeparator + name;
  } else if (IsTxtExtension(name)) {
    target = GetSetting(context_.settings, setting::kMessageDir) + kPathSeparator + name;
  }
  // A text is deciphered as it arrives; it takes the target's place only
  // after the whole of it has been received and proven authentic.
  std::optional<TargetDecipher> decipher;
  if (!target.empty()) decipher.emplace(target);
  ReceiveAndPlace(connection, name, target, decipher);
}

void DownloadCycle::ReceiveAndPlace(FtpConnection& connection, const std::string& name,
                                    const std::string& target,
                                    std::optional<TargetDecipher>& decipher) {
  std::uint64_t received = 0;
  Log("        Receiving file " + name);
  // Deciphered as it arrives, straight into the target's partial file: no
  // copy of the cipher text is written anywhere.
  connection.Ftp().ReceiveFile(name, [&](std::string_view data) {
    received += data.size();
    if (decipher) decipher->Take(data);
  });
  Log("        File " + name + " received");
  ProcessPendingMessages();
  // Not ours to place: its bytes went nowhere, and it stays on the server.
  if (!decipher) return;
  // The old target is replaced in one step once the new text is complete.
  if (FileExists(target)) {
    context_.wait(1000ms);
    ProcessPendingMessages();
  }
  Log("Decryptování souboru");
  decipher->End();
  decipher->Finish();
  Log("Soubor decryptován");
  Log("File downloaded: " + target);
  Log("        Deleting file " + name);
  connection.Ftp().DeleteFile(name);
  Log("        File " + name + " deleted");
  const std::lock_guard lock(mutex_);
  tally_.Moved(received);
}

}  // namespace varto
