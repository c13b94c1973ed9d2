#include "common/files/file_steps.hpp"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/base/utf8_path.hpp"

namespace varto {
namespace {

std::string Reason(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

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

}  // namespace varto
