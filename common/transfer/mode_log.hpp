#pragma once
// The mode log files: one series of files per direction ("UP", "DOWN") in the
// direction's log directory, named "FTPVarto" + mode + "_YYYYMMDD_HHNNSS.log",
// rolled over once a file reaches the direction's size limit; the oldest
// removed past a number of files when one is set.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/base/clock.hpp"
#include "common/base/event_sink.hpp"
#include "common/config/settings.hpp"

namespace varto {

class ModeLogs {
 public:
  // `events` hears of a current name that is refused.
  ModeLogs(const Settings& settings, Clock& clock, EventSink& events);

  // Appends "dd.mm.yyyy  hh:nn:ss", eight spaces and the message, ended by
  // CR LF, to the mode's current file. Control characters of the message
  // (below 0x20 but TAB, and DEL) are written as "\xNN". A current name that is refused (a
  // link, not a regular file, more than one link, another owner) is left as
  // it is: the line begins a new file named as at a roll-over, and the event
  // sink gets a warning naming the refused path and why. Throws
  // std::runtime_error: "Cannot create file <path>" when the file cannot be
  // made (a missing log directory, a mode other than UP and DOWN), "Cannot
  // open file <path>" when an existing file cannot be opened or the new name
  // is refused too, "'<x>' is not a valid integer value" for a size limit
  // that is not a number.
  // Safe from several threads at once.
  void WriteLog(const std::string& message, const std::string& mode);

  // From HoldLines on, the calling thread's lines are kept, each with the
  // time it was written at, and WriteHeldLines writes them one after the
  // other: the lines of one file never mix with another connection's.
  void HoldLines();
  void WriteHeldLines();
  // The same where nothing may be thrown: a failure goes to the event sink.
  void WriteHeldLinesOrReport() noexcept;

  // Chooses the mode's current file: the newest of its series when it is
  // below the limit, else a new name.
  void FindLogFile(const std::string& mode);

  // "FTPVarto" + mode + "_" + now as YYYYMMDD_HHNNSS + ".log"
  std::string NewLogFileName(const std::string& mode);

  const std::string& CurrentLogUp() const { return currentLogUp_; }
  const std::string& CurrentLogDown() const { return currentLogDown_; }

 private:
  struct HeldLine {
    LocalTime time;
    std::string message;
    std::string mode;
  };
  // Under mutex_.
  void WriteLine(const std::string& message, const std::string& mode, const LocalTime& time);
  std::string* CurrentLogOf(std::string_view mode);
  // With "LogFilesKeep<mode>" above 0, removes the oldest regular files of
  // the series beside `current` (just begun) until that many remain, itself
  // included. A file that cannot be removed, or a count that is not a
  // number, is a warning of the event sink.
  void KeepNewestFiles(const std::string& current, const std::string& mode);
  // The mode's directory part of `path` and a name begun now.
  std::string NewPathBeside(const std::string& path, const std::string& mode);

  const Settings& settings_;
  Clock& clock_;
  EventSink& events_;
  std::string currentLogUp_;
  std::string currentLogDown_;
  std::mutex mutex_;
  std::map<std::thread::id, std::vector<HeldLine>> held_;
};

// The lines of one file or one connection, written as one block. A block
// that an error leaves unwritten is written as it goes; a failure then goes
// to the logs' event sink.
class LogBlock {
 public:
  explicit LogBlock(ModeLogs& logs);
  ~LogBlock();
  LogBlock(const LogBlock&) = delete;
  LogBlock& operator=(const LogBlock&) = delete;
  void Write();

 private:
  ModeLogs& logs_;
  bool written_ = false;
};

}  // namespace varto
