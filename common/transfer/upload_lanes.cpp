// The UP cycle over several connections: each subdirectory's batch is
// prepared by the first connection that comes to it, and a connection that
// has sent all of its batch helps where the most files are left.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "common/transfer/connection_lanes.hpp"
#include "common/transfer/upload_cycle.hpp"

namespace varto {

// Which connection sends which file: every file goes over exactly one.
class UploadCycle::Lanes {
 public:
  struct Open {
    std::unique_ptr<Batch> batch;
    std::size_t next = 0;  // the first file no connection has taken
  };

  Lanes(UploadCycle& cycle, const std::string& rootSlash, const std::vector<std::string>& subs)
      : cycle_(cycle), rootSlash_(rootSlash), subs_(subs) {}

  // The batch to work in next: a subdirectory no one has come to yet, else
  // the batch with the most files left; none once every file is taken.
  Open* Choose() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_) return nullptr;
      if (nextSub_ < subs_.size()) {
        const std::string& sub = subs_[nextSub_++];
        ++preparing_;
        lock.unlock();
        std::unique_ptr<Batch> batch;
        std::exception_ptr error;
        try {
          LogBlock block(cycle_.context_.logs, cycle_.context_.events);
          batch = cycle_.PrepareBatch(rootSlash_, sub);
          block.Write();
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        --preparing_;
        changed_.notify_all();
        if (error) std::rethrow_exception(error);
        if (!batch) continue;
        open_.push_back(std::make_unique<Open>(Open{std::move(batch), 0}));
        return open_.back().get();
      }
      Open* most = nullptr;
      for (const auto& each : open_) {
        if (Left(*each) > 0 && (most == nullptr || Left(*each) > Left(*most))) most = each.get();
      }
      if (most != nullptr || preparing_ == 0) return most;
      // Another connection is reading a folder: its files may be ours to help with.
      changed_.wait(lock);
    }
  }

  // The next file of the batch for the caller; none when all are taken.
  std::optional<std::string> Take(Open& open) {
    const std::lock_guard lock(mutex_);
    if (stopped_ || Left(open) == 0) return std::nullopt;
    return open.batch->files[open.next++];
  }

  // The batch's directory was not found on the server: none of the files
  // left goes over any connection.
  std::size_t Drop(Open& open) {
    const std::lock_guard lock(mutex_);
    const std::size_t left = Left(open);
    open.next = open.batch->files.size();
    return left;
  }

  // Files of prepared batches that no connection took.
  std::size_t Untaken() {
    const std::lock_guard lock(mutex_);
    std::size_t left = 0;
    for (const auto& each : open_) left += Left(*each);
    return left;
  }

  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    nextSub_ = subs_.size();
  }

 private:
  static std::size_t Left(const Open& open) { return open.batch->files.size() - open.next; }

  UploadCycle& cycle_;
  const std::string& rootSlash_;
  const std::vector<std::string>& subs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextSub_ = 0;
  int preparing_ = 0;
  bool stopped_ = false;
  // The batches stay until the run ends: the connections that send from
  // them hold no lock.
  std::vector<std::unique_ptr<Open>> open_;
};

void UploadCycle::UploadOverLanes(const std::string& rootSlash,
                                  const std::vector<std::string>& subs, int count) {
  const std::string temp = GetTempDirectory([this](const std::string& note) { Log(note); });
  Lanes lanes(*this, rootSlash, subs);
  std::mutex mutex;
  std::exception_ptr connectError;  // the last connection that could not be made
  RunLanes(
      count,
      [&](int lane) {
        std::unique_ptr<FtpConnection> own;
        FtpConnection* connection = &context_.connection;
        if (lane > 0) {
          own = context_.newConnection();
          own->UseMode(kModeUp);
          connection = own.get();
        }
        // Two subdirectories may hold files of one name: each connection
        // stages under names of its own.
        const std::string stagePrefix = lane == 0 ? temp : temp + "~" + std::to_string(lane) + "-";
        Lanes::Open* standing = nullptr;  // the batch whose FTP folder the connection is in
        bool alive = true;
        while (alive) {
          Lanes::Open* open = lanes.Choose();
          if (open == nullptr) break;
          if (open != standing) {
            LogBlock block(context_.logs, context_.events);
            bool confirmed = false;
            try {
              confirmed = connection->ConnectFTP(kModeUp, open->batch->sub);
            } catch (const std::exception&) {
              // Its lines say why; the other connections go on.
              const std::lock_guard lock(mutex);
              connectError = std::current_exception();
              alive = false;
            }
            if (alive && !confirmed) {
              Log("Nepodařilo se připojit FTP");
              const std::size_t dropped = lanes.Drop(*open);
              const std::lock_guard lock(mutex_);
              tally_.NotConnected(dropped, "Nepodařilo se připojit FTP");
            }
            block.Write();
            if (!alive || !confirmed) continue;
            standing = open;
          }
          while (const auto name = lanes.Take(*open)) {
            LogBlock block(context_.logs, context_.events);
            try {
              UploadOne(*connection, stagePrefix, *open->batch, *name);
            } catch (const std::exception& error) {
              Log(std::string("Chyba v metodě CryptAndUploadFiles:") + error.what());
              throw;
            }
            block.Write();
            // Gone in the middle: what is left goes over the others.
            if (!connection->Ftp().Connected()) {
              alive = false;
              break;
            }
          }
        }
        LogBlock block(context_.logs, context_.events);
        connection->DisconnectFTP();
        block.Write();
      },
      [&] { lanes.Stop(); });
  const std::size_t left = lanes.Untaken();
  if (left == 0) return;
  // Nothing could take them: as with one connection, the run ends with why.
  if (connectError) std::rethrow_exception(connectError);
  LogFailure(left, "Chyba v metodě CryptAndUploadFiles:" + std::to_string(left) +
                       " files left for a later run: no connection is left");  // fixed text
}

}  // namespace varto
