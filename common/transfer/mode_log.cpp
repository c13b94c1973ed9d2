#include "common/transfer/mode_log.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/text_case.hpp"
#include "common/base/text_number.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"

namespace varto {
namespace {

constexpr std::string_view kLineSeparator = "        ";

std::string LogDirectory(const Settings& settings, std::string_view mode) {
  if (mode == kModeUp) return GetSetting(settings, setting::kLogDirUp);
  if (mode == kModeDown) return GetSetting(settings, setting::kLogDirDown);
  return {};
}

std::int32_t LogSizeLimit(const Settings& settings, std::string_view mode) {
  if (mode == kModeUp) return StrToInt(GetSetting(settings, setting::kLogSizeUp));
  if (mode == kModeDown) return StrToInt(GetSetting(settings, setting::kLogSizeDown));
  return 0;
}

// Size of the file at the path; nullopt when there is none. A link or
// anything else but a regular file counts as an empty file, never as what it
// points to: the write then refuses it and begins a new file.
std::optional<std::uintmax_t> ExistingFileSize(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(Utf8Path(path), error);
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (!std::filesystem::is_regular_file(status)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(Utf8Path(path), error);
  if (error) throw std::runtime_error("Cannot open file " + path);
  return size;
}

// How many files of the mode stay when one begins; 0 for all of them.
std::int32_t FilesToKeep(const Settings& settings, std::string_view mode) {
  const std::string text =
      GetSetting(settings, mode == kModeUp ? setting::kLogFilesKeepUp : setting::kLogFilesKeepDown);
  return text.empty() ? 0 : StrToInt(text);
}

// "FTPVARTO<MODE>_YYYYMMDD_HHNNSS.LOG" in upper case: a file of the series
// and nothing else, so that no other file of the folder is ever removed.
bool IsSeriesName(std::string_view upper, std::string_view prefix) {
  constexpr std::string_view kStamp = "00000000_000000.LOG";
  if (upper.size() != prefix.size() + kStamp.size() || !upper.starts_with(prefix)) return false;
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const char c = upper[prefix.size() + i];
    if (kStamp[i] == '0' ? (c < '0' || c > '9') : c != kStamp[i]) return false;
  }
  return true;
}

bool AtLimit(std::uintmax_t size, std::int32_t limit) {
  return limit <= 0 || size >= static_cast<std::uintmax_t>(limit);
}

// The actual name of the newest file of the mode's series in the directory:
// names match without regard to case and the newest sorts last in upper case.
std::optional<std::string> NewestLogFileName(const std::string& directory, std::string_view mode) {
  const std::string prefix = "FTPVARTO" + UpperCaseAscii(mode) + "_";
  std::vector<std::pair<std::string, std::string>> found;  // upper, actual
  std::error_code error;
  for (std::filesystem::directory_iterator entry(Utf8Path(directory), error), end;
       !error && entry != end; entry.increment(error)) {
    std::string name = Utf8Text(entry->path().filename());
    std::string upper = UpperCaseAscii(name);
    if (upper.size() >= prefix.size() + 4 && upper.starts_with(prefix) && upper.ends_with(".LOG")) {
      found.emplace_back(std::move(upper), std::move(name));
    }
  }
  if (found.empty()) return std::nullopt;
  return std::ranges::max(found).second;
}

// Appends one line; an existing last line without a line end is ended first,
// so the file holds only whole lines. Another account may write the log
// directory: the file is opened without following a link.
void AppendLine(const std::string& path, const std::string& line) {
  UniqueFile file = OpenLogFile(path);
  std::string text;
  if (std::fseek(file.get(), -1, SEEK_END) == 0) {
    const int last = std::fgetc(file.get());
    if (last == EOF) throw std::runtime_error("Cannot open file " + path);
    if (last != '\n' && last != '\r') text = "\r\n";
  }
  text.append(line).append("\r\n");
  // Appending follows reading only after a positioning call.
  std::fseek(file.get(), 0, SEEK_END);
  WriteBytes(file.get(), text, path);
  CloseFile(std::move(file), path);
}

}  // namespace

void ModeLogs::KeepNewestFiles(const std::string& current, const std::string& mode) {
  std::int32_t keep = 0;
  try {
    keep = FilesToKeep(settings_, mode);
  } catch (const std::runtime_error& error) {
    events_.ReportWarning("FTPVarto " + mode + ": " + error.what() + "; every log file stays");
    return;
  }
  if (keep <= 0) return;
  const std::string directory = StripTrailingBackslash(ExtractFilePath(current));
  const std::string prefix = "FTPVARTO" + UpperCaseAscii(mode) + "_";
  // Only regular files are counted and removed: a link or a folder of that
  // name is left as it is, and nothing a link points to is ever touched.
  std::vector<std::pair<std::string, std::filesystem::path>> series;  // upper, path
  std::error_code error;
  for (std::filesystem::directory_iterator entry(Utf8Path(directory), error), end;
       !error && entry != end; entry.increment(error)) {
    std::string upper = UpperCaseAscii(Utf8Text(entry->path().filename()));
    std::error_code kindError;
    if (IsSeriesName(upper, prefix) &&
        entry->symlink_status(kindError).type() == std::filesystem::file_type::regular) {
      series.emplace_back(std::move(upper), entry->path());
    }
  }
  std::ranges::sort(series);
  const std::filesystem::path currentPath = Utf8Path(current);
  std::size_t left = series.size();
  for (const auto& [upper, path] : series) {
    if (left <= static_cast<std::size_t>(keep)) break;
    if (path.filename() == currentPath.filename()) continue;
    std::error_code removeError;
    if (std::filesystem::remove(path, removeError)) {
      --left;
    } else if (removeError) {
      events_.ReportWarning("FTPVarto " + mode + ": old log file " + Utf8Text(path) +
                            " cannot be removed: " + removeError.message());
    }
  }
}

ModeLogs::ModeLogs(const Settings& settings, Clock& clock, EventSink& events)
    : settings_(settings), clock_(clock), events_(events) {}

std::string* ModeLogs::CurrentLogOf(std::string_view mode) {
  if (mode == kModeUp) return &currentLogUp_;
  if (mode == kModeDown) return &currentLogDown_;
  return nullptr;
}

std::string ModeLogs::NewLogFileName(const std::string& mode) {
  return "FTPVarto" + mode + "_" + FormatFileStamp(clock_.Now()) + ".log";
}

std::string ModeLogs::NewPathBeside(const std::string& path, const std::string& mode) {
  return StripTrailingBackslash(ExtractFilePath(path)) + kPathSeparator + NewLogFileName(mode);
}

void ModeLogs::FindLogFile(const std::string& mode) {
  const std::int32_t limit = LogSizeLimit(settings_, mode);
  const std::string directory = LogDirectory(settings_, mode);
  std::string path;
  if (const auto newest = NewestLogFileName(directory, mode)) {
    const std::string candidate = directory + kPathSeparator + *newest;
    const auto size = ExistingFileSize(candidate);
    if (!size) throw std::runtime_error("Cannot open file " + candidate);
    if (!AtLimit(*size, limit)) path = candidate;
  }
  if (path.empty()) path = directory + kPathSeparator + NewLogFileName(mode);
  if (std::string* current = CurrentLogOf(mode)) *current = path;
}

void ModeLogs::WriteLog(const std::string& message, const std::string& mode) {
  const std::lock_guard lock(mutex_);
  if (const auto held = held_.find(std::this_thread::get_id()); held != held_.end()) {
    held->second.push_back({clock_.Now(), message, mode});
    return;
  }
  WriteLine(message, mode, clock_.Now());
}

void ModeLogs::HoldLines() {
  const std::lock_guard lock(mutex_);
  held_[std::this_thread::get_id()];
}

void ModeLogs::WriteHeldLines() {
  const std::lock_guard lock(mutex_);
  const auto held = held_.find(std::this_thread::get_id());
  if (held == held_.end()) return;
  const std::vector<HeldLine> lines = std::move(held->second);
  held_.erase(held);
  for (const HeldLine& line : lines) WriteLine(line.message, line.mode, line.time);
}

void ModeLogs::WriteHeldLinesOrReport() noexcept {
  try {
    WriteHeldLines();
  } catch (const std::exception& error) {
    events_.ReportError(std::string("FTPVarto: ") + error.what());
  }
}

void ModeLogs::WriteLine(const std::string& message, const std::string& mode,
                         const LocalTime& time) {
  std::string* current = CurrentLogOf(mode);
  std::string path;
  std::int32_t limit = 0;
  if (current != nullptr) {
    if (current->empty()) FindLogFile(mode);
    path = *current;
    limit = LogSizeLimit(settings_, mode);
  }
  const auto size = ExistingFileSize(path);
  bool begins = !size;
  if (size && AtLimit(*size, limit)) {
    path = NewPathBeside(path, mode);
    *current = path;
    begins = true;
  }
  // A CR or an escape sequence from a server would forge lines or repaint
  // the terminal of whoever reads the log; defused in the 8-bit text, whose
  // letters hold no such byte.
  const std::string line =
      FormatLogTime(time) + std::string(kLineSeparator) + EscapeControlBytes(ToLogText(message));
  try {
    AppendLine(path, line);
    if (begins && current != nullptr) KeepNewestFiles(path, mode);
  } catch (const RefusedFile& refused) {
    // Someone planted the name: it stays as it is, and the series goes on
    // in a new file rather than every later line of the mode failing. The
    // current name moves off the refused one, so this is said once.
    if (current == nullptr) throw;
    const std::string fresh = NewPathBeside(path, mode);
    if (fresh == path) throw;
    *current = fresh;
    events_.ReportWarning("FTPVarto " + mode + ": " + refused.what() + "; the log goes on in " +
                          fresh);
    AppendLine(fresh, line);
    KeepNewestFiles(fresh, mode);
  }
}

LogBlock::LogBlock(ModeLogs& logs) : logs_(logs) { logs_.HoldLines(); }

LogBlock::~LogBlock() {
  if (!written_) logs_.WriteHeldLinesOrReport();
}

void LogBlock::Write() {
  written_ = true;
  logs_.WriteHeldLines();
}

}  // namespace varto
