#include "common/files/file_replacement.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"

namespace varto {

namespace {

// "~name.ftpvarto-part", or "~name.N.ftpvarto-part" when that is taken.
constexpr std::string_view kPartialPrefix = "~";
constexpr std::string_view kPartialSuffix = ".ftpvarto-part";

bool IsPartialFileName(std::string_view name) {
  return name.size() > kPartialPrefix.size() + kPartialSuffix.size() &&
         name.starts_with(kPartialPrefix) && name.ends_with(kPartialSuffix);
}

}  // namespace

std::string PartialFileName(const std::string& target, int attempt) {
  const std::string directory = ExtractFilePath(target);
  std::string partial = directory;
  partial.append(kPartialPrefix).append(std::string_view(target).substr(directory.size()));
  if (attempt > 0) partial.append(".").append(std::to_string(attempt));
  return partial.append(kPartialSuffix);
}

void RemovePartialFiles(const std::string& directory) {
  std::error_code error;
  std::filesystem::directory_iterator entries(Utf8Path(directory), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (IsPartialFileName(Utf8Text(entries->path().filename()))) {
      DeleteLocalFile(Utf8Text(entries->path()));
    }
  }
}

void RemovePartialFiles(const HeldDirectory& directory) {
  for (const std::string& name : directory.Names()) {
    if (!IsPartialFileName(name)) continue;
    try {
      directory.Remove(name);
    } catch (const std::runtime_error&) {
      // Ours, and in no one's way: the next run tries again.
    }
  }
}

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
  for (int attempt = 0; !file_; ++attempt) {
    if (attempt == kPartialFileAttempts) throw std::runtime_error("Cannot create file " + target);
    partial_ = PartialFileName(target, attempt);
    try {
      file_ = CreateNewFile(partial_);
    } catch (const std::runtime_error&) {
      throw std::runtime_error("Cannot create file " + target);
    }
  }
}

FileReplacement::~FileReplacement() {
  if (partial_.empty()) return;
  file_.reset();
  DeleteLocalFile(partial_);
}

void FileReplacement::Write(std::string_view bytes) {
  WriteBytes(file_.get(), bytes, target_);
  sinceSync_ += bytes.size();
  if (sinceSync_ >= kSyncStep) {
    SyncFile(file_.get(), target_);
    sinceSync_ = 0;
  }
}

void FileReplacement::Commit() {
  SyncFile(file_.get(), target_);
  CloseFile(std::move(file_), target_);
  try {
    RenameOverFile(partial_, target_);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("Cannot create file " + target_);
  }
  partial_.clear();
}

}  // namespace varto
