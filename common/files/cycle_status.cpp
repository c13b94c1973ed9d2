#include "common/files/cycle_status.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/text_case.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/held_directory.hpp"
#include "common/files/local_files.hpp"
#include "common/files/state_directory.hpp"
#include "common/files/watched_state_file.hpp"

namespace varto {
namespace {

std::string PathIn(const std::string& stateDir, const std::string& name) {
  return stateDir + kPathSeparator + name;
}

// Nothing is at the path, not even a dangling link.
bool Missing(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(Utf8Path(path), error);
  return status.type() == std::filesystem::file_type::not_found;
}

std::string ReadBounded(std::FILE* file, const std::string& path) {
  std::string bytes;
  std::vector<char> buffer(4096);
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file)) {
    bytes.append(buffer.data(), got);
    if (bytes.size() > kMaxStatusFileBytes) {
      throw CycleStatusError("Status file " + path + " is damaged: larger than 64 KiB");
    }
  }
  if (std::ferror(file) != 0) throw std::runtime_error("Cannot read status file " + path);
  return bytes;
}

}  // namespace

std::string_view CycleOutcomeName(CycleOutcome outcome) {
  switch (outcome) {
    case CycleOutcome::Ok:
      return "ok";
    case CycleOutcome::Failed:
      return "failed";
    case CycleOutcome::Partial:
      return "partial";
  }
  return "failed";
}

CycleStatus NextCycleStatus(const std::optional<CycleStatus>& previous, const CycleResult& cycle,
                            const std::string& version, std::uint32_t pid) {
  CycleStatus status;
  static_cast<CycleCounts&>(status) = cycle;
  status.direction = LowerCaseLatin(cycle.mode);
  status.start = cycle.start;
  status.end = cycle.end;
  status.outcome = cycle.outcome;
  const bool ok = status.outcome == CycleOutcome::Ok;
  status.failedInARow = ok ? 0 : (previous ? previous->failedInARow : 0) + 1;
  status.lastOkEnd = ok ? std::optional(cycle.end) : previous ? previous->lastOkEnd : std::nullopt;
  status.firstStart = previous ? previous->firstStart : cycle.start;
  status.filesMovedTotal = (previous ? previous->filesMovedTotal : 0) + cycle.filesMoved;
  status.lastError = !cycle.lastError.empty()
                         ? ShortPrintableText(cycle.lastError, kMaxStatusErrorBytes)
                     : previous ? previous->lastError
                                : std::string();
  status.version = ShortPrintableText(version, kMaxStatusErrorBytes);
  status.pid = pid;
  return status;
}

std::string CycleStatusFileName(const std::string& mode) {
  return "status-" + LowerCaseLatin(mode) + ".json";
}

std::optional<CycleStatus> ReadCycleStatus(const std::string& stateDir, const std::string& mode) {
  const std::string name = CycleStatusFileName(mode);
  const std::string path = PathIn(stateDir, name);
  if (Missing(stateDir)) return std::nullopt;
  const HeldDirectory folder = HeldDirectory::Open(stateDir);
  if (!folder.Stamp(name)) return std::nullopt;
  UniqueFile file;
  try {
    // No guard against a writer is wanted: the service renames a whole file
    // into place.
    file = folder.OpenFile(name);
  } catch (const std::runtime_error& error) {
    // "Cannot open file <path>: it ..." refuses what lies there (a link, no
    // regular file, a second name): not a file of ours.
    const std::string text = error.what();
    const std::string refused = "Cannot open file " + path + ": it ";
    if (text.rfind(refused, 0) != 0) throw;
    throw CycleStatusError("Status file " + path +
                           " is damaged: " + text.substr(refused.size() - 3));
  }
  const CycleStatus status = ParseCycleStatus(ReadBounded(file.get(), path), path);
  if (status.direction != LowerCaseLatin(mode)) {
    throw CycleStatusError("Status file " + path + " is damaged: it is the status of \"" +
                           PrintableText(status.direction) + "\"");
  }
  return status;
}

void WriteCycleStatus(const std::string& stateDir, const CycleStatus& status) {
  const std::string path = PathIn(stateDir, CycleStatusFileName(status.direction));
  // One process per settings set writes here: the name is ours.
  const std::string partial = path + ".new";
  try {
    PrepareStateDirectory(stateDir);
    UniqueFile file = CreateWatchedStateFile(partial);
    try {
      WriteBytes(file.get(), CycleStatusJson(status) + "\n", partial);
      SyncFile(file.get(), partial);
      CloseFile(std::move(file), partial);
      RenameOverFile(partial, path);
    } catch (const std::runtime_error&) {
      file.reset();
      DeleteLocalFile(partial);
      throw;
    }
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Cannot write status file " + path + ": " + error.what());
  }
}

}  // namespace varto
