#pragma once
// `ftpvarto-check --status`: what the status files (cycle_status.hpp) and the
// upload sources say of each complete direction, judged as a monitoring
// plugin judges. It connects nowhere. Three printers show it
// (status_report_print.hpp); the exit code comes from it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cycle_status.hpp"
#include "common/files/upload_waiting.hpp"

namespace varto {

// "--warn-after" and "--crit-after": whole minutes, at least 1; none for
// any other text (a usage error).
std::optional<int> ParseStatusMinutes(std::string_view text);

// The limits a direction's last success must keep: given, or three times
// its interval (at least 15 minutes) for a warning and six times (at least
// 60) for critical.
struct StatusLimits {
  std::chrono::seconds warnAfter{0};
  std::chrono::seconds critAfter{0};
};
StatusLimits DirectionLimits(int intervalMinutes, std::optional<int> warnAfterMinutes,
                             std::optional<int> critAfterMinutes);

// What the check knows of one direction before it judges.
struct DirectionStatusInput {
  std::string mode;  // "UP" or "DOWN"
  StatusLimits limits;
  std::optional<CycleStatus> status;
  // Why the status file could not be used; empty when it could.
  std::string statusError;
  // UP only: the files at the sources, or why they could not be counted.
  std::optional<WaitingUploads> waiting;
  std::string waitingError;
};

struct DirectionStatusReport {
  DirectionStatusInput input;
  int exitCode = 0;  // kCheckOk ... kCheckUnknown
  // One short phrase of ours (texts from files only as the error's text).
  std::string reason;
  // From the last success, or from the first cycle when there was none.
  std::optional<std::chrono::seconds> sinceSuccess;
  std::optional<std::chrono::seconds> oldestWaiting;
};

// In order of weight: a status or folder that cannot be read (UNKNOWN, the
// error's text); no status at all (CRITICAL, "no cycle since the service
// started"); a last success (or, before one, the first cycle) older than
// critAfter (CRITICAL); a last cycle that was not "ok" (WARNING); a last
// success older than warnAfter (WARNING); else OK.
DirectionStatusReport JudgeDirectionStatus(DirectionStatusInput input,
                                           std::chrono::sys_seconds now);

struct StatusReport {
  std::vector<DirectionStatusReport> directions;
  // UNKNOWN when any direction is, else the worst; UNKNOWN without any.
  int ExitCode() const;
};

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string_view StatusLevelName(int exitCode);

// A complete direction as check_program knows it.
struct StatusDirection {
  std::string mode;  // "UP" or "DOWN"
  int intervalMinutes = 10;
  // UP: the "Root" setting.
  std::string uploadRoot;
};

// Reads each direction's status file in `stateDir` (and, for UP, counts the
// files waiting under its root) and judges it at `now`. Errors of reading
// become the direction's UNKNOWN; nothing else is thrown but bad_alloc.
StatusReport CheckStatus(const std::string& stateDir,
                         const std::vector<StatusDirection>& directions,
                         std::optional<int> warnAfterMinutes, std::optional<int> critAfterMinutes,
                         std::chrono::sys_seconds now);

}  // namespace varto
