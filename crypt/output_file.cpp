/*
 * Writes bytes to a PrivateFile under a randomly suffixed name in the target's own directory, and
 * gives it the target's name only in Commit. The order is construct, Write as often as needed,
 * Commit once; any earlier exit ends in the destructor, which deletes the temporary.
 * WriteOutputFile runs that sequence for bytes already in memory.
 */
#include "crypt/output_file.hpp"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/base/utf8_path.hpp"
#include "crypt/aes_gcm.hpp"

namespace varto::crypt {
namespace {

// Eight random bytes give sixteen hex digits, high half first: 0xA7 adds "a7".
std::string RandomSuffix() {
  std::array<std::uint8_t, 8> bytes{};
  RandomBytes(bytes);
  std::string suffix = ".tmp";
  for (const std::uint8_t byte : bytes) {
    suffix += "0123456789abcdef"[byte >> 4];
    suffix += "0123456789abcdef"[byte & 0x0F];
  }
  return suffix;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool replace)
    : path_(path), replace_(replace), temporary_(Utf8Path(path + RandomSuffix())) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A link counts as taken, dangling or not.
  if (!replace && fs::exists(fs::symlink_status(Utf8Path(path), error))) {
    throw std::runtime_error(path + " already exists; it is not overwritten");
  }
  file_.emplace(Utf8Text(temporary_));
}

OutputFile::~OutputFile() {
  if (committed_) return;
  // Closed before the removal, since Windows opens it without sharing and would refuse to delete
  // it while open.
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void OutputFile::Write(std::string_view bytes) { file_->Write(bytes); }

void OutputFile::Commit() {
  namespace fs = std::filesystem;
  file_->Close();
  // A link is made only where no file is, so a file that appeared meanwhile
  // is refused too; a rename replaces.
  std::error_code error;
  const fs::path target = Utf8Path(path_);
  if (replace_) {
    fs::rename(temporary_, target, error);
  } else {
    fs::create_hard_link(temporary_, target, error);
    if (!error) {
      // The target is complete from here on, so failing to drop the temporary name is not
      // reported.
      committed_ = true;
      std::error_code ignored;
      fs::remove(temporary_, ignored);
    }
  }
  if (error) throw std::runtime_error("cannot write " + path_ + ": " + error.message());
  committed_ = true;
}

void WriteOutputFile(const std::string& path, std::string_view bytes, bool replace) {
  OutputFile file(path, replace);
  file.Write(bytes);
  file.Commit();
}

}  // namespace varto::crypt
