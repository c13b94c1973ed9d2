#include "common/files/cycle_files.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/base/path_helpers.hpp"
#include "common/base/text_case.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/local_file_name.hpp"
#include "common/files/local_files.hpp"

namespace varto {
namespace {

std::string Reason(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

std::string FileExtension(std::string_view name) {
  const std::size_t dot = name.find_last_of(".\\/:");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

bool IsXmlExtension(std::string_view name) { return LowerCase(FileExtension(name)) == ".xml"; }

bool IsTxtExtension(std::string_view name) { return LowerCase(FileExtension(name)) == ".txt"; }

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsPlainFileName(std::string_view name) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(), control) && IsStorableFileName(name);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(Utf8Path(path), error);
}

bool DirectoryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(Utf8Path(path), error);
}

bool DeleteLocalFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove(Utf8Path(path), error);
}

void CreateDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(Utf8Path(path), error);
  if (error) throw std::runtime_error("Cannot create directory " + path + ": " + error.message());
}

void WriteBytes(std::FILE* file, std::string_view bytes, const std::string& path) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("Cannot write file " + path + ": " + Reason(errno));
  }
}

void CloseFile(UniqueFile file, const std::string& path) {
  if (std::fclose(file.release()) != 0) {
    throw std::runtime_error("Cannot write file " + path + ": " + Reason(errno));
  }
}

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
