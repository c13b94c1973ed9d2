#include "crypt/output_file.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/utf8_path.hpp"
#include "crypt/aes_gcm.hpp"

namespace varto::crypt {
namespace {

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
  if (!replace && fs::exists(Utf8Path(path), error)) {
    throw std::runtime_error(path + " already exists; it is not overwritten");
  }
  file_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!file_) throw std::runtime_error("cannot create " + Utf8Text(temporary_));
  fs::permissions(temporary_, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, error);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void OutputFile::Write(std::string_view bytes) {
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file_) throw std::runtime_error("cannot write " + Utf8Text(temporary_));
}

void OutputFile::Commit() {
  namespace fs = std::filesystem;
  file_.close();
  if (!file_) throw std::runtime_error("cannot write " + Utf8Text(temporary_));
  // A link is made only where no file is, so a file that appeared meanwhile
  // is refused too; a rename replaces.
  std::error_code error;
  const fs::path target = Utf8Path(path_);
  if (replace_) {
    fs::rename(temporary_, target, error);
  } else {
    fs::create_hard_link(temporary_, target, error);
    if (!error) {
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
