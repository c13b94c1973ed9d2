// The scheduler: start lines, which cycle runs when, stop and pause. The
// cycles meet no server here: UP has an empty root, DOWN a port nobody
// listens on, so each DOWN cycle leaves its error line.
#include "common/scheduler/varto_thread.hpp"
#include "common/tls/certificate_judge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

class ManualClock final : public Clock {
 public:
  LocalTime Now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  // Within the month the tests stay in.
  void Advance(int seconds) {
    const std::lock_guard lock(mutex_);
    int total =
        (now_.day - 1) * 86400 + now_.hour * 3600 + now_.minute * 60 + now_.second + seconds;
    now_.day = total / 86400 + 1;
    total %= 86400;
    now_.hour = total / 3600;
    now_.minute = total % 3600 / 60;
    now_.second = total % 60;
  }

 private:
  std::mutex mutex_;
  LocalTime now_{2025, 6, 1, 8, 0, 0};
};

// Runs each cycle at once on the calling thread, noting the mode it ran in;
// a cycle lasts `cycleSeconds` on the clock.
class RecordingExecutor final : public MainThreadExecutor {
 public:
  explicit RecordingExecutor(ManualClock& clock) : clock_(clock) {}
  void Execute(const std::function<void()>& task) override {
    {
      const std::lock_guard lock(mutex_);
      modes_.push_back(worker->CurrentMode());
    }
    if (duringCycle) duringCycle();
    task();
    clock_.Advance(cycleSeconds);
  }
  std::vector<std::string> Modes() {
    const std::lock_guard lock(mutex_);
    return modes_;
  }
  void Clear() {
    const std::lock_guard lock(mutex_);
    modes_.clear();
  }
  const TVartoThread* worker = nullptr;
  int cycleSeconds = 0;
  std::function<void()> duringCycle;  // on the worker's thread, before each cycle

 private:
  ManualClock& clock_;
  std::mutex mutex_;
  std::vector<std::string> modes_;
};

// Polls the condition for up to a minute: a fault fails the test instead of
// hanging it.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class VartoThreadTest : public testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeScratchDirectory(); }

  TVartoThread& Worker(std::chrono::milliseconds passPause = 0ms) {
    worker_ = std::make_unique<TVartoThread>(WorkerParts{settings_, servicePath_, sink_, executor_,
                                                         *connector_, *judge_, clock_, passPause,
                                                         [](std::chrono::milliseconds) {}});
    executor_.worker = worker_.get();
    return *worker_;
  }

  void EnableUp(const std::string& interval) {
    settings_.insert(settings_.end(),
                     {"Root=" + root_, "Archiv=" + root_ + kPathSeparator + "archive",
                      "LogDirUp=" + logs_, "LogSizeUp=1000000", "IntervalUp=" + interval,
                      "UpPswd=secret", "DoUp=1", "StateDir=" + logs_});
  }
  void EnableDown(const std::string& interval) {
    settings_.insert(
        settings_.end(),
        {"LogDirDown=" + logs_, "TargetDir=" + logs_, "MessageDir=" + logs_, "LogSizeDown=1000000",
         "IntervalDown=" + interval, "DownHost=127.0.0.1", "DownPort=1", "DownUser=u",
         "downPSWD=secret", "DoDown=1", "StateDir=" + logs_});
  }

  std::vector<std::string> LogMessages(const std::string& mode) const {
    std::vector<std::string> messages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(logs_), error)) {
      if (Utf8Text(entry.path().filename()).find("FTPVarto" + mode + "_") != 0) continue;
      for (std::string& message : test::LogFileMessages(Utf8Text(entry.path()))) {
        messages.push_back(std::move(message));
      }
    }
    return messages;
  }

  std::string root_;
  std::string logs_ = test::MakeScratchDirectory();
  std::string servicePath_ = test::TestProgramPath();
  Settings settings_;
  ManualClock clock_;
  test::RecordingSink sink_;
  RecordingExecutor executor_{clock_};
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
  std::unique_ptr<TVartoThread> worker_;
};

TEST(SettingsSummaryTest, LeavesOutEveryNameWithPswd) {
  EXPECT_EQ(SettingsSummary({"Root=C:\\in", "UpPswd=a", "DownUser=varto", "downpswd=b", "XPSWDX=c",
                             "no equals sign", "DownHost=h=x", "DoUp=1"}),
            "Root=C:\\in; DownUser=varto; no equals sign; DownHost=h=x; DoUp=1");
  EXPECT_EQ(SettingsSummary({}), "");
}

TEST_F(VartoThreadTest, StartLinesGoToEachEnabledDirection) {
  EnableDown("0");
  Worker().WriteStartLines();
  EXPECT_THAT(LogMessages(kModeUp), IsEmpty());
  const auto down = LogMessages(kModeDown);
  ASSERT_EQ(down.size(), 2U);
  EXPECT_EQ(down[0], ToLogText("Verze služby: 10.0"));
  EXPECT_THAT(down[1], AllOf(StartsWith(ToLogText("Nastavení služby: LogDirDown=")),
                             HasSubstr("DownUser=u; DoDown=1"), Not(HasSubstr("secret"))));

  servicePath_ = logs_ + kPathSeparator + "missing.exe";
  Worker().WriteStartLines();
  EXPECT_EQ(LogMessages(kModeDown).at(2), ToLogText("Verze služby: "));
}

TEST_F(VartoThreadTest, BothDirectionsDisabledWritesNoLogButSaysSo) {
  settings_ = {"LogDirUp=" + logs_, "LogDirDown=" + logs_, "DoUp=0", "DoDown=0"};
  TVartoThread& worker = Worker();
  EXPECT_TRUE(worker.ExecuteOnce());
  worker.Pass();
  EXPECT_THAT(executor_.Modes(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(Utf8Path(logs_)));
  EXPECT_EQ(worker.CurrentMode(), "");
  EXPECT_THAT(sink_.Reports(), ElementsAre(HasSubstr("neither UP nor DOWN has all its settings")));
}

TEST_F(VartoThreadTest, UpRunsBeforeDownAndTheModeStaysDown) {
  EnableUp("0");
  EnableDown("0");
  TVartoThread& worker = Worker();
  worker.Pass();
  worker.Pass();
  EXPECT_THAT(executor_.Modes(), ElementsAre(kModeUp, kModeDown, kModeUp, kModeDown));
  EXPECT_EQ(worker.CurrentMode(), kModeDown);
  // The failed connection is the cycle's own error: logged, not reported.
  EXPECT_THAT(LogMessages(kModeDown),
              Contains(HasSubstr(ToLogText("Chyba při kontrole v módu DOWN:"))));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

TEST_F(VartoThreadTest, IntervalCountsFromTheEndOfTheLastCycle) {
  struct Case {
    const char* interval;
    int cycleSeconds;
    std::vector<int> dueAfterSeconds;  // clock steps; a cycle runs after each "due" one
    std::vector<bool> runs;
  };
  for (const Case& c : {
           // 2 minutes from the end of a 30 s cycle: not at 120 s from its
           // start, nor at 149 s; at 150 s.
           Case{"2", 30, {0, 90, 29, 1}, {true, false, false, true}},
           Case{"0", 30, {0, 0, 0}, {true, true, true}},
           // Not a number: 10 minutes.
           Case{"abc", 0, {0, 599, 1}, {true, false, true}},
           // A long interval is no error.
           Case{"5000", 0, {0, 4999 * 60, 60}, {true, false, true}},
       }) {
    SCOPED_TRACE(c.interval);
    settings_.clear();
    executor_.Clear();
    executor_.cycleSeconds = c.cycleSeconds;
    EnableUp(c.interval);
    TVartoThread& worker = Worker();
    for (std::size_t step = 0; step < c.runs.size(); ++step) {
      clock_.Advance(c.dueAfterSeconds[step]);
      const std::size_t before = executor_.Modes().size();
      worker.Pass();
      EXPECT_EQ(executor_.Modes().size() > before, c.runs[step]) << "step " << step;
    }
    EXPECT_THAT(sink_.Reports(), IsEmpty());
  }
}

TEST_F(VartoThreadTest, ClockSetBackDelaysTheNextCycle) {
  EnableUp("1");
  TVartoThread& worker = Worker();
  worker.Pass();
  clock_.Advance(-3600 + 60);  // an hour back, then the minute passes
  worker.Pass();
  EXPECT_EQ(executor_.Modes().size(), 1U);
  clock_.Advance(3600);
  worker.Pass();
  EXPECT_EQ(executor_.Modes().size(), 2U);
}

TEST_F(VartoThreadTest, ErrorsThatReachTheWorkerAreReportedAndPassesGoOn) {
  // A negative interval is reported once and treated as 0.
  EnableUp("-5");
  TVartoThread& worker = Worker();
  worker.Pass();
  worker.Pass();
  EXPECT_EQ(executor_.Modes().size(), 2U);
  EXPECT_THAT(sink_.Reports(), ElementsAre(HasSubstr("IntervalUp -5 is negative")));

  // A log directory that does not exist: every line fails, the worker goes on.
  settings_.clear();
  EnableDown("0");
  logs_ += kPathSeparator + std::string("missing");
  settings_.front() = "LogDirDown=" + logs_;
  TVartoThread& lost = Worker();
  EXPECT_FALSE(lost.ExecuteOnce());
  lost.Pass();
  EXPECT_EQ(executor_.Modes().size(), 4U);
  const auto reports = sink_.Reports();
  // The start lines, then each cycle and the disconnect after it.
  ASSERT_EQ(reports.size(), 6U);
  for (std::size_t index = 1; index < reports.size(); ++index) {
    EXPECT_THAT(reports[index],
                AllOf(StartsWith("FTPVarto DOWN: "), HasSubstr("Cannot create file")));
  }
}

TEST_F(VartoThreadTest, StopDuringTheSleepEndsTheWorkerAtOnce) {
  EnableUp("0");
  // An hour's sleep: the test would hang if the stop waited it out.
  TVartoThread& worker = Worker(std::chrono::hours(1));
  std::thread thread([&] { worker.Execute(); });
  ASSERT_TRUE(WaitUntil([&] { return LogMessages(kModeUp).size() >= 2; }));
  worker.Terminate();
  thread.join();
  EXPECT_EQ(executor_.Modes().size(), 1U);
}

TEST_F(VartoThreadTest, PauseHoldsTheWorkerUntilContinueOrStop) {
  EnableUp("0");
  TVartoThread& worker = Worker(1ms);
  std::promise<void> heldFirst;
  worker.Hold([&] { heldFirst.set_value(); });
  std::thread thread([&] { worker.Execute(); });
  // Held before its first pass: the start lines, no cycle.
  ASSERT_EQ(heldFirst.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(LogMessages(kModeUp).size(), 2U);
  EXPECT_THAT(executor_.Modes(), IsEmpty());
  worker.Release();
  ASSERT_TRUE(WaitUntil([&] { return executor_.Modes().size() >= 3; }));
  // Held again: once it says it holds, no cycle runs until the stop ends it.
  std::promise<void> held;
  worker.Hold([&] { held.set_value(); });
  ASSERT_EQ(held.get_future().wait_for(60s), std::future_status::ready);
  const std::size_t cycles = executor_.Modes().size();
  worker.Terminate();
  thread.join();
  EXPECT_EQ(executor_.Modes().size(), cycles);
}

// A pause asked for while a cycle runs: the worker holds, and says so, only
// once the cycle has ended; a continue before that leaves nothing to say.
TEST_F(VartoThreadTest, HoldingIsToldOnceTheRunningCycleHasEnded) {
  for (const bool releasedDuringTheCycle : {false, true}) {
    SCOPED_TRACE(releasedDuringTheCycle ? "released during the cycle" : "held");
    settings_.clear();
    executor_.Clear();
    EnableUp("0");
    std::promise<void> cycleStarted;
    std::promise<void> cycleMayEnd;
    std::shared_future<void> mayEnd = cycleMayEnd.get_future().share();
    executor_.duringCycle = [&cycleStarted, mayEnd] {
      cycleStarted.set_value();
      mayEnd.wait();
    };
    TVartoThread& worker = Worker(std::chrono::hours(1));
    std::thread thread([&] { worker.Execute(); });
    ASSERT_EQ(cycleStarted.get_future().wait_for(60s), std::future_status::ready);

    std::promise<void> held;
    int told = 0;
    worker.Hold([&] {
      if (++told == 1) held.set_value();
    });
    EXPECT_EQ(told, 0) << "told while the cycle runs";
    if (releasedDuringTheCycle) worker.Release();
    cycleMayEnd.set_value();
    if (!releasedDuringTheCycle) {
      EXPECT_EQ(held.get_future().wait_for(60s), std::future_status::ready);
    }
    worker.Terminate();
    thread.join();
    EXPECT_EQ(told, releasedDuringTheCycle ? 0 : 1);
    EXPECT_EQ(executor_.Modes().size(), 1U);
    executor_.duringCycle = {};
  }
}

}  // namespace
}  // namespace varto
