#pragma once
// The service's scheduler: it writes the start lines, then in every pass runs
// the UP and then the DOWN cycle when its interval has passed since the end of
// the last one, and sleeps. The cycles run on the main thread; the worker
// hands them over and waits.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/base/clock.hpp"
#include "common/base/event_sink.hpp"
#include "common/config/setting_names.hpp"
#include "common/config/settings.hpp"
#include "common/scheduler/certificate_expiry.hpp"
#include "common/scheduler/main_thread_executor.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/transfer/cycle_context.hpp"
#include "common/transfer/cycle_tally.hpp"
#include "common/transfer/download_cycle.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "common/transfer/mode_log.hpp"
#include "common/transfer/upload_cycle.hpp"

namespace varto {

// "name=value; name=value" of every settings line whose name does not
// contain "pswd" in any letter case.
std::string SettingsSummary(const Settings& settings);

struct WorkerParts {
  const Settings& settings;
  const std::string& servicePath;
  EventSink& events;
  MainThreadExecutor& mainThread;
  TlsConnector& connector;
  CertificateJudge& judge;
  Clock& clock;
  std::chrono::milliseconds passPause{10000};  // the sleep after each pass
  WaitFunction wait;                           // the cycles' waits for the file system
};

class TVartoThread {
 public:
  explicit TVartoThread(WorkerParts parts);

  // The thread's work: start lines, then passes until Terminate.
  void Execute();
  // Start lines and one pass. False when an error reached the worker.
  bool ExecuteOnce();
  // "Verze služby: " and "Nastavení služby: " to each enabled direction; with
  // none enabled, a notice to the event sink (not counted as an error).
  void WriteStartLines();
  // Each enabled direction, UP first: its cycle when it is due.
  void Pass();

  // From the control thread; none of them waits for the worker.
  void Terminate();
  // The worker makes no further progress until Release. `holding` runs once
  // it holds: at once when it is between passes or cycles, else when the
  // running cycle has ended. It runs under the worker's lock and must not
  // call the worker.
  void Hold(std::function<void()> holding = {});
  void Release();

  // Errors that reached the worker and went to the event sink.
  int ErrorsReported() const;
  const std::string& CurrentMode() const { return connection_.Mode(); }

 private:
  struct Direction {
    const char* mode;
    const char* doSetting;
    const char* interval;
    std::int64_t lastRun;  // LocalSeconds at the end of the last cycle; 0 before
    bool negativeReported;
  };

  void CheckDirection(Direction& direction);
  std::int64_t IntervalSeconds(Direction& direction);
  void RunCycle(const Direction& direction);
  // Replaces the direction's status file after its cycle (cycle_status.hpp);
  // one that cannot be written is an error of the event sink.
  void LeaveStatus(const std::string& mode, const CycleTally& tally,
                   std::chrono::sys_seconds start);
  void Report(const std::string& mode, const std::string& text);
  // Waits while held; false once terminated.
  bool GoOn();
  // The worker is at rest (between cycles) while one lives; it tells
  // whoever waits for it to hold.
  class AtRest;
  // The pause between passes; false once terminated.
  bool SleepBetweenPasses();

  // Built in this order: each part refers only to parts above it.
  WorkerParts parts_;
  ModeLogs logs_;
  CertificateExpiryWarnings expiry_;  // for the life of the worker: once a day
  FtpConnection connection_;
  CycleContext context_;
  UploadCycle upload_;
  DownloadCycle download_;
  Direction up_{kModeUp, setting::kDoUp, setting::kIntervalUp, 0, false};
  Direction down_{kModeDown, setting::kDoDown, setting::kIntervalDown, 0, false};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool terminated_ = false;
  bool held_ = false;
  bool atRest_ = false;
  std::function<void()> holding_;
  int errorsReported_ = 0;
};

}  // namespace varto
