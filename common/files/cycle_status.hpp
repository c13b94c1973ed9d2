#pragma once
// The status of a direction after its last cycle: the file "status-up.json"
// or "status-down.json" of the state folder, replaced at the end of every
// cycle, read by `ftpvarto-check --status`. One JSON object with exactly
// these members:
//   "direction"        "up" | "down", as the file's name says
//   "start", "end"     the cycle's, ISO 8601 with the wall clock's offset
//   "outcome"          "ok" | "failed" | "partial"
//   "filesMoved", "bytesMoved", "filesFailed"   the cycle's counts
//   "failedInARow"     cycles in a row whose outcome was not "ok"
//   "lastOkEnd"        the end of the last "ok" cycle, null before one
//   "firstStart"       the start of the first cycle the file has seen
//   "filesMovedTotal"  files moved by every cycle the file has seen
//   "lastError"        the last error line's text, defused, at most 300 bytes
//   "version", "pid"   of the service that wrote it
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/base/utc_time_text.hpp"

namespace varto {

// "failed": no connection, or an error that ended the cycle; "partial":
// some files failed. The cycle's tally decides (transfer/cycle_tally.hpp).
enum class CycleOutcome { Ok, Partial, Failed };

// "ok", "failed", "partial".
std::string_view CycleOutcomeName(CycleOutcome outcome);

inline constexpr std::size_t kMaxStatusErrorBytes = 300;
// A larger file is not ours.
inline constexpr std::size_t kMaxStatusFileBytes = std::size_t{64} * 1024;

// What one cycle moved and failed to move: counted by the cycle, handed over
// and kept in its status.
struct CycleCounts {
  std::uint64_t filesMoved = 0;
  std::uint64_t bytesMoved = 0;
  std::uint64_t filesFailed = 0;

  friend bool operator==(const CycleCounts&, const CycleCounts&) = default;
};

struct CycleStatus : CycleCounts {
  std::string direction;  // "up" or "down"
  OffsetTime start;
  OffsetTime end;
  CycleOutcome outcome = CycleOutcome::Ok;
  std::uint64_t failedInARow = 0;
  std::optional<OffsetTime> lastOkEnd;
  OffsetTime firstStart;
  std::uint64_t filesMovedTotal = 0;
  std::string lastError;
  std::string version;
  std::uint32_t pid = 0;

  friend bool operator==(const CycleStatus&, const CycleStatus&) = default;
};

// What one cycle counted, as its end hands it over.
struct CycleResult : CycleCounts {
  std::string mode;  // "UP" or "DOWN"
  OffsetTime start;
  OffsetTime end;
  CycleOutcome outcome = CycleOutcome::Ok;
  // The text of the cycle's last error line, any bytes; empty for none.
  std::string lastError;
};

// The status after `cycle`. An outcome that is not "ok" adds one to the
// previous failedInARow, "ok" sets it to 0; lastOkEnd, firstStart and
// filesMovedTotal carry on from `previous` (none: the first cycle). An
// empty lastError keeps the previous one, so that an "ok" cycle still shows
// what went wrong last.
CycleStatus NextCycleStatus(const std::optional<CycleStatus>& previous, const CycleResult& cycle,
                            const std::string& version, std::uint32_t pid);

// The file's name for "UP" or "DOWN": status-up.json, status-down.json.
std::string CycleStatusFileName(const std::string& mode);

// The object as the file holds it (before its line end).
std::string CycleStatusJson(const CycleStatus& status);

// A status file that is there but not what we write.
class CycleStatusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The strict reading of the file's bytes: exactly the members above, each
// of its type and range, valid UTF-8, nothing after the object. Throws
// CycleStatusError "Status file <path> is damaged: <why>".
CycleStatus ParseCycleStatus(std::string_view bytes, const std::string& path);

// The mode's status in `stateDir`; none when the folder or the file is not
// there. The folder and the file are opened without following a link, and
// at most kMaxStatusFileBytes are read. Throws CycleStatusError for a file
// that is damaged or is no regular file of ours ("Status file <path> is
// damaged: ..."), std::runtime_error for a folder or file that cannot be
// read.
std::optional<CycleStatus> ReadCycleStatus(const std::string& stateDir, const std::string& mode);

// Replaces the mode's status file: the folder prepared (state_directory.hpp),
// the file written under "<name>.new", through to the disk, and renamed
// over the old one; readable by the service's group (watched_state_file.hpp).
// Throws std::runtime_error "Cannot write status file <path>: <why>".
void WriteCycleStatus(const std::string& stateDir, const CycleStatus& status);

}  // namespace varto
