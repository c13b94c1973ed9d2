/*
 * Schedules the UP and DOWN cycles in a loop of passes: GoOn blocks the worker while it is held,
 * CheckDirection decides whether a direction is due, RunCycle hands its cycle to the main thread
 * and waits, and SleepBetweenPasses pauses. Exceptions of a cycle are caught, reported and counted
 * here, so the loop goes on. The control thread steers through Terminate, Hold and Release; the
 * flags they share with the worker are guarded by mutex_, which is not held while a cycle runs.
 */
#include "common/scheduler/varto_thread.hpp"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "common/base/file_version.hpp"
#include "common/base/local_clock.hpp"
#include "common/base/text_case.hpp"
#include "common/base/text_number.hpp"
#include "common/config/transfers_setting.hpp"
#include "common/files/cycle_status.hpp"
#include "common/files/temp_directory_parts.hpp"
#include "common/tls/server_trust.hpp"

namespace varto {

std::string SettingsSummary(const Settings& settings) {
  std::string summary;
  for (const std::string& line : settings) {
    // Without a '=' the whole line counts as the name, since find then gives npos.
    const std::string name = line.substr(0, line.find('='));
    if (LowerCaseLatin(name).find("pswd") != std::string::npos) continue;
    if (!summary.empty()) summary += "; ";
    summary += line;
  }
  return summary;
}

namespace {

WorkerParts WithDefaultWait(WorkerParts parts) {
  if (!parts.wait)
    parts.wait = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
  return parts;
}

}  // namespace

TVartoThread::TVartoThread(WorkerParts parts)
    : parts_(WithDefaultWait(std::move(parts))),
      logs_(parts_.settings, parts_.clock, parts_.events),
      expiry_(logs_, parts_.events, parts_.clock),
      connection_(parts_.settings, logs_, parts_.connector, parts_.judge, parts_.events,
                  parts_.clock),
      context_{parts_.settings, logs_, connection_, parts_.wait,
               [this] {
                 // A further connection built from the same parts and logs as connection_, for a
                 // cycle that asks for one.
                 return std::make_unique<FtpConnection>(parts_.settings, logs_, parts_.connector,
                                                        parts_.judge, parts_.events, parts_.clock);
               }},
      upload_(context_),
      download_(context_) {
  connection_.WatchServerCertificate(
      [this](const std::string& mode, const Certificate& server) { expiry_.Check(mode, server); });
}

void TVartoThread::Execute() {
  WriteStartLines();
  // Asked before the first pass too, so a Terminate or Hold that came before the start takes
  // effect.
  while (GoOn()) {
    Pass();
    if (!SleepBetweenPasses()) break;
  }
}

bool TVartoThread::ExecuteOnce() {
  WriteStartLines();
  if (GoOn()) Pass();
  return ErrorsReported() == 0;
}

void TVartoThread::WriteStartLines() {
  const std::string summary = SettingsSummary(parts_.settings);
  bool anyEnabled = false;
  for (const Direction* direction : {&up_, &down_}) {
    if (GetSetting(parts_.settings, direction->doSetting) != "1") continue;
    anyEnabled = true;
    // One try per direction: if the log of UP fails, DOWN still gets its start lines.
    try {
      logs_.WriteLog("Verze služby: " + GetFileVersionStr(parts_.servicePath), direction->mode);
      logs_.WriteLog("Nastavení služby: " + summary, direction->mode);
      const TransfersChoice transfers = TransfersSetting(parts_.settings, direction->mode);
      if (!transfers.refusal.empty()) {
        logs_.WriteLog(transfers.refusal, direction->mode);
        parts_.events.ReportWarning("FTPVarto " + std::string(direction->mode) + ": " +
                                    transfers.refusal);
      }
    } catch (const std::exception& error) {
      Report(direction->mode, error.what());
    }
  }
  // Nothing to do is no error, but the administrator must learn why nothing
  // moves: no log file will say it.
  if (!anyEnabled) {
    parts_.events.ReportError("FTPVarto: neither UP nor DOWN has all its settings; no cycle runs");
  }
}

void TVartoThread::Pass() {
  for (Direction* direction : {&up_, &down_}) {
    // Asked again before each direction, so a Hold or Terminate given during the UP cycle stops
    // the worker before DOWN.
    if (!GoOn()) return;
    CheckDirection(*direction);
  }
}

void TVartoThread::CheckDirection(Direction& direction) {
  if (GetSetting(parts_.settings, direction.doSetting) != "1") return;
  connection_.UseMode(direction.mode);
  // With an interval of 10 minutes and a last end at second 1000, the cycle is due from second
  // 1600. A lastRun of 0 makes the first pass run it.
  if (LocalSeconds(parts_.clock.Now()) < direction.lastRun + IntervalSeconds(direction)) return;
  RunCycle(direction);
  // Taken after the cycle, and after a failed one as well, so a failure waits out the interval
  // instead of being repeated in the next pass.
  direction.lastRun = LocalSeconds(parts_.clock.Now());
  try {
    connection_.DisconnectFTP();
  } catch (const std::exception& error) {
    Report(direction.mode, error.what());
  }
}

std::int64_t TVartoThread::IntervalSeconds(Direction& direction) {
  const std::string text = GetSetting(parts_.settings, direction.interval);
  // Text that is no number counts as 10 minutes. The 64-bit type keeps the product with 60 from
  // overflowing even for the largest 32-bit value.
  const std::int64_t minutes = ParseInt32(text).value_or(10);
  if (minutes >= 0) return minutes * 60;
  // Told once per direction; otherwise the message would come back in every pass.
  if (!direction.negativeReported) {
    direction.negativeReported = true;
    Report(direction.mode, std::string(direction.interval) + " " + text +
                               " is negative: the cycle runs in every pass");
  }
  return 0;
}

void TVartoThread::RunCycle(const Direction& direction) {
  // Compares addresses, so the caller must pass up_ or down_ itself, not a copy.
  const bool up = &direction == &up_;
  const std::chrono::sys_seconds start = parts_.clock.UtcNow();
  std::string thrown;
  try {
    if (up) {
      // Execute returns only when the task has run and rethrows its exception, so the tally below
      // is read after the cycle has stopped changing it.
      parts_.mainThread.Execute([this] { upload_.CheckUpMode(); });
    } else {
      parts_.mainThread.Execute([this] { download_.CheckDownMode(); });
    }
  } catch (const std::exception& error) {
    thrown = error.what();
    Report(direction.mode, thrown);
  }
  CycleTally tally = up ? upload_.Tally() : download_.Tally();
  // An exception may cut the cycle short before it recorded its end; its text then becomes the end
  // in this copy of the tally.
  if (!thrown.empty() && !tally.ended) tally.Ended(thrown);
  LeaveStatus(direction.mode, tally, start);
}

void TVartoThread::LeaveStatus(const std::string& mode, const CycleTally& tally,
                               std::chrono::sys_seconds start) {
  try {
    const std::string stateDir = StateDirectorySetting(parts_.settings);
    std::optional<CycleStatus> previous;
    // An unreadable earlier status costs only a warning: `previous` stays empty and the new status
    // is written without it.
    try {
      previous = ReadCycleStatus(stateDir, mode);
    } catch (const CycleStatusError& error) {
      parts_.events.ReportWarning("FTPVarto " + mode + ": " + error.what() + "; it begins anew");
    }
    const CycleResult result{tally,
                             mode,
                             LocalOffsetTime(start),
                             LocalOffsetTime(parts_.clock.UtcNow()),
                             tally.Outcome(),
                             tally.lastError};
    WriteCycleStatus(stateDir,
                     NextCycleStatus(previous, result, GetFileVersionStr(parts_.servicePath),
                                     CurrentProcessId()));
  } catch (const std::exception& error) {
    // Not counted among the cycle's errors: the cycle itself went as it went.
    parts_.events.ReportError("FTPVarto " + mode + ": " + error.what());
  }
}

void TVartoThread::Report(const std::string& mode, const std::string& text) {
  {
    // Locked for the count alone, so a slow event sink does not hold up Terminate, Hold or
    // Release.
    const std::lock_guard lock(mutex_);
    ++errorsReported_;
  }
  parts_.events.ReportError("FTPVarto " + mode + ": " + text);
}

void TVartoThread::Terminate() {
  const std::lock_guard lock(mutex_);
  terminated_ = true;
  changed_.notify_all();
}

void TVartoThread::Hold(std::function<void()> holding) {
  const std::lock_guard lock(mutex_);
  held_ = true;
  holding_ = std::move(holding);
  // The exchange empties holding_ before the call, so the callback runs once. If a cycle is
  // running, it stays stored until the next AtRest finds it.
  if (atRest_ && holding_) std::exchange(holding_, {})();
}

void TVartoThread::Release() {
  const std::lock_guard lock(mutex_);
  held_ = false;
  // A callback that has not run by now is dropped, as the hold it waited for is over.
  holding_ = {};
  changed_.notify_all();
}

int TVartoThread::ErrorsReported() const {
  const std::lock_guard lock(mutex_);
  return errorsReported_;
}

class TVartoThread::AtRest {
 public:
  // Under the worker's lock.
  explicit AtRest(TVartoThread& worker) : worker_(worker) {
    worker_.atRest_ = true;
    // Catches up on a Hold that arrived during a cycle, when atRest_ was false.
    if (worker_.held_ && worker_.holding_) std::exchange(worker_.holding_, {})();
  }
  ~AtRest() { worker_.atRest_ = false; }
  AtRest(const AtRest&) = delete;
  AtRest& operator=(const AtRest&) = delete;

 private:
  TVartoThread& worker_;
};

bool TVartoThread::GoOn() {
  std::unique_lock lock(mutex_);
  // Declared after the lock and so destroyed before it: atRest_ changes only under the mutex.
  const AtRest atRest(*this);
  changed_.wait(lock, [this] { return !held_ || terminated_; });
  return !terminated_;
}

bool TVartoThread::SleepBetweenPasses() {
  std::unique_lock lock(mutex_);
  const AtRest atRest(*this);
  // Only Terminate cuts the pause short; a Release wakes the wait, but the predicate sends it back
  // to sleep for the remaining time.
  changed_.wait_for(lock, parts_.passPause, [this] { return terminated_; });
  // A hold that outlasts the pause is waited out here, still at rest.
  changed_.wait(lock, [this] { return !held_ || terminated_; });
  return !terminated_;
}

}  // namespace varto
