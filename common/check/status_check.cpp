/*
 * Judges the directions by their recorded cycles and waiting uploads and gives exit codes for a
 * monitoring caller. CheckStatus gathers one input per direction: the limits, the status file and,
 * for UP, the waiting files; a read error is kept as text in that input. JudgeDirectionStatus then
 * works from the input and the given `now` alone, so it reads no file and no clock.
 * StatusReport::ExitCode reduces the judged directions to one code.
 */
#include "common/check/status_check.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include "common/base/text_case.hpp"
#include "common/check/check_report.hpp"
#include "common/config/setting_names.hpp"

namespace varto {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

std::string Minutes(seconds time) {
  return std::to_string(std::chrono::duration_cast<minutes>(time).count()) + " min";
}

// A time ahead of `now` (a clock set back) counts as now.
seconds Since(std::chrono::sys_seconds time, std::chrono::sys_seconds now) {
  return std::max(seconds{0}, now - time);
}

}  // namespace

std::optional<int> ParseStatusMinutes(std::string_view text) {
  // Six digits at most keep the value at 999999 or less, so the sum below cannot overflow an int.
  // Leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return std::nullopt;
  return value;
}

StatusLimits DirectionLimits(int intervalMinutes, std::optional<int> warnAfterMinutes,
                             std::optional<int> critAfterMinutes) {
  // A negative interval counts as 0 and so gets the minimum limits. An interval of 10 gives 30 and
  // 60 minutes; one of 4 gives 12 and 24, raised to 15 and 60.
  const int interval = std::max(intervalMinutes, 0);
  const int warn = warnAfterMinutes ? *warnAfterMinutes : std::max(3 * interval, 15);
  const int crit = critAfterMinutes ? *critAfterMinutes : std::max(6 * interval, 60);
  return {minutes(warn), minutes(crit)};
}

DirectionStatusReport JudgeDirectionStatus(DirectionStatusInput input,
                                           std::chrono::sys_seconds now) {
  DirectionStatusReport report;
  report.input = std::move(input);
  // Refers to the moved-in copy: `input` itself must not be read from here on.
  const DirectionStatusInput& in = report.input;
  if (in.waiting && in.waiting->oldest) {
    report.oldestWaiting = Since(std::chrono::floor<seconds>(*in.waiting->oldest), now);
  }
  const auto judge = [&](int exitCode, std::string reason) {
    report.exitCode = exitCode;
    report.reason = std::move(reason);
    return report;
  };
  // Errors come first: a failed read leaves `status` empty, which the third test would otherwise
  // report as a service that has run no cycle.
  if (!in.statusError.empty()) return judge(kCheckUnknown, in.statusError);
  if (!in.waitingError.empty()) return judge(kCheckUnknown, in.waitingError);
  if (!in.status) return judge(kCheckCritical, "no cycle since the service started");
  const CycleStatus& status = *in.status;
  const bool succeeded = status.lastOkEnd.has_value();
  report.sinceSuccess = Since(succeeded ? status.lastOkEnd->time : status.firstStart.time, now);
  const std::string since =
      succeeded ? "last success " + Minutes(*report.sinceSuccess) + " ago"
                : "no success since the first cycle " + Minutes(*report.sinceSuccess) + " ago";
  // The age is tested before the outcome, so a critical age is not reported as a mere failed
  // cycle. The limit itself still passes: with 3600 s, an age of 3600 is not critical, while 3601
  // is and reads "60 min ago (critical after 60 min)".
  if (*report.sinceSuccess > in.limits.critAfter) {
    return judge(kCheckCritical, since + " (critical after " + Minutes(in.limits.critAfter) + ")");
  }
  if (status.outcome == CycleOutcome::Failed) {
    return judge(kCheckWarning, "last cycle failed, " + std::to_string(status.failedInARow) +
                                    " in a row; " + since);
  }
  if (status.outcome == CycleOutcome::Partial) {
    return judge(kCheckWarning, "last cycle partial, " + std::to_string(status.filesFailed) +
                                    " files failed; " + since);
  }
  if (*report.sinceSuccess > in.limits.warnAfter) {
    return judge(kCheckWarning, since + " (warning after " + Minutes(in.limits.warnAfter) + ")");
  }
  return judge(kCheckOk, "last cycle ok, " + since);
}

int StatusReport::ExitCode() const {
  if (directions.empty()) return kCheckUnknown;
  int worst = kCheckOk;
  for (const DirectionStatusReport& direction : directions) {
    // UNKNOWN ends the search at once, whatever the other directions say. Among the rest, std::max
    // relies on the codes rising from OK through WARNING to CRITICAL.
    if (direction.exitCode == kCheckUnknown) return kCheckUnknown;
    worst = std::max(worst, direction.exitCode);
  }
  return worst;
}

std::string_view StatusLevelName(int exitCode) {
  switch (exitCode) {
    case kCheckOk:
      return "OK";
    case kCheckWarning:
      return "WARNING";
    case kCheckCritical:
      return "CRITICAL";
    default:
      return "UNKNOWN";
  }
}

StatusReport CheckStatus(const std::string& stateDir,
                         const std::vector<StatusDirection>& directions,
                         std::optional<int> warnAfterMinutes, std::optional<int> critAfterMinutes,
                         std::chrono::sys_seconds now) {
  StatusReport report;
  for (const StatusDirection& direction : directions) {
    DirectionStatusInput input;
    input.mode = UpperCaseAscii(direction.mode);
    input.limits = DirectionLimits(direction.intervalMinutes, warnAfterMinutes, critAfterMinutes);
    try {
      input.status = ReadCycleStatus(stateDir, input.mode);
    } catch (const std::bad_alloc&) {
      // bad_alloc is a std::exception too; without this handler the next one would turn it into an
      // UNKNOWN verdict.
      throw;
    } catch (const std::exception& error) {
      input.statusError = error.what();
    }
    // Counted even when the status read failed, so the report can still show the waiting files
    // next to the UNKNOWN.
    if (input.mode == kModeUp) {
      try {
        input.waiting = CountWaitingUploads(direction.uploadRoot);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& error) {
        input.waitingError = error.what();
      }
    }
    report.directions.push_back(JudgeDirectionStatus(std::move(input), now));
  }
  return report;
}

}  // namespace varto
