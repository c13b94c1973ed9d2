// The UP cycle over several connections: each subdirectory's batch is
// prepared by the first connection that comes to it, and a connection that
// has sent all of its batch helps where the most files are left.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/base/text_case.hpp"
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
    std::list<std::string> left;  // the files no connection has taken
    std::size_t lanes = 0;        // the connections at work in it
  };

  Lanes(UploadCycle& cycle, const std::string& rootSlash, const std::vector<std::string>& subs)
      : cycle_(cycle), rootSlash_(rootSlash), subs_(subs) {}

  // The batch to work in next, leaving `previous`: a subdirectory no one has
  // come to yet, else the batch with the most files left, as long as more are
  // left than connections work in it; none once there is no such batch.
  Open* Choose(Open* previous) {
    std::unique_lock lock(mutex_);
    if (previous != nullptr) LeaveLocked(*previous);
    for (;;) {
      if (stopped_) return nullptr;
      if (nextSub_ < subs_.size()) {
        const std::string& sub = subs_[nextSub_++];
        ++preparing_;
        lock.unlock();
        std::unique_ptr<Batch> batch;
        std::exception_ptr error;
        try {
          LogBlock block(cycle_.context_.logs);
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
        std::list<std::string> files(batch->files.begin(), batch->files.end());
        open_.push_back(std::make_unique<Open>(Open{std::move(batch), std::move(files), 1}));
        return open_.back().get();
      }
      Open* most = nullptr;
      for (const auto& each : open_) {
        // A connection more there would only wait for the others' last files.
        if (Left(*each) > each->lanes && (most == nullptr || Left(*each) > Left(*most))) {
          most = each.get();
        }
      }
      if (most != nullptr) ++most->lanes;
      if (most != nullptr || preparing_ == 0) return most;
      // Another connection is reading a folder: its files may be ours to help with.
      changed_.wait(lock);
    }
  }

  // The next file of the batch for the caller; none when all are taken.
  // Files of one name are staged under that name: one of another folder
  // that is on its way waits until it is done (Done).
  std::optional<std::string> Take(Open& open) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_ || open.left.empty()) return std::nullopt;
      const auto free = std::ranges::find_if(
          open.left, [&](const std::string& name) { return !onTheWay_.contains(Key(name)); });
      if (free != open.left.end()) {
        std::string name = *free;
        open.left.erase(free);
        onTheWay_.insert(Key(name));
        return name;
      }
      changed_.wait(lock);
    }
  }

  // The caller works in the batch no more.
  void Leave(Open& open) {
    const std::lock_guard lock(mutex_);
    LeaveLocked(open);
  }

  void Done(const std::string& name) {
    const std::lock_guard lock(mutex_);
    onTheWay_.erase(Key(name));
    changed_.notify_all();
  }

  // The batch's directory was not found on the server: none of the files
  // left goes over any connection.
  std::size_t Drop(Open& open) {
    const std::lock_guard lock(mutex_);
    const std::size_t left = Left(open);
    open.left.clear();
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
    changed_.notify_all();
  }

 private:
  static std::size_t Left(const Open& open) { return open.left.size(); }
  void LeaveLocked(Open& open) {
    --open.lanes;
    changed_.notify_all();
  }
  // Names that one file system may take for one.
  static std::string Key(const std::string& name) { return LowerCaseLatin(name); }

  UploadCycle& cycle_;
  const std::string& rootSlash_;
  const std::vector<std::string>& subs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextSub_ = 0;
  int preparing_ = 0;
  bool stopped_ = false;
  std::set<std::string> onTheWay_;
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
        LaneConnection connection(context_, lane, kModeUp);
        Lanes::Open* standing = nullptr;  // the batch whose FTP folder the connection is in
        Lanes::Open* open = nullptr;
        bool alive = true;
        while (alive) {
          open = lanes.Choose(open);
          if (open == nullptr) break;
          if (open != standing) {
            const auto opened = connection.Open(open->batch->sub, [&] {
              Log("Nepodařilo se připojit FTP");
              const std::size_t dropped = lanes.Drop(*open);
              const std::lock_guard lock(mutex_);
              tally_.NotConnected(dropped, "Nepodařilo se připojit FTP");
            });
            if (opened == LaneConnection::Opened::Failed) {
              const std::lock_guard lock(mutex);
              connectError = connection.Error();
              alive = false;
              continue;
            }
            if (opened == LaneConnection::Opened::NotConfirmed) continue;
            standing = open;
          }
          while (const auto name = lanes.Take(*open)) {
            LogBlock block(context_.logs);
            try {
              UploadOne(*connection, temp, *open->batch, *name);
            } catch (const std::exception& error) {
              Log(std::string("Chyba v metodě CryptAndUploadFiles:") + error.what());
              lanes.Done(*name);
              throw;
            }
            lanes.Done(*name);
            block.Write();
            // Gone in the middle: what is left goes over the others.
            if (!connection->Ftp().Connected()) {
              alive = false;
              break;
            }
          }
        }
        if (open != nullptr) lanes.Leave(*open);
        connection.Close();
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
