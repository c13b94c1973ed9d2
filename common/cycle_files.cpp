#include "cycle_files.hpp"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "helpers.hpp"
#include "local_files.hpp"
#include "text_case.hpp"
#include "utf8_path.hpp"

namespace varto {
namespace {

std::string Reason(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

std::string FileExtension(std::string_view name) {
  // Whichever of these characters comes last decides: "a.tar.xml" gives ".xml", while "a.b/c"
  // stops at the slash and gives nothing.
  const std::size_t dot = name.find_last_of(".\\/:");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

bool IsXmlExtension(std::string_view name) { return LowerCase(FileExtension(name)) == ".xml"; }

bool IsTxtExtension(std::string_view name) { return LowerCase(FileExtension(name)) == ".txt"; }

std::string_view TrimBlanks(std::string_view text) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
  // blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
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

std::string ReadStagedFile(const std::string& path) {
  const UniqueFile file = OpenStagedFile(path, StagedAccess::Read);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, count);
    if (count < sizeof buffer) break;
  }
  if (std::ferror(file.get()) != 0) {
    throw std::runtime_error("Cannot read file " + path + ": " + Reason(errno));
  }
  return bytes;
}

void WriteStagedFile(const std::string& path, std::string_view bytes) {
  UniqueFile file = OpenStagedFile(path, StagedAccess::Write);
  WriteBytes(file.get(), bytes, path);
  CloseFile(std::move(file), path);
}

void WriteBytes(std::FILE* file, std::string_view bytes, const std::string& path) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("Cannot write file " + path + ": " + Reason(errno));
  }
}

void CloseFile(UniqueFile file, const std::string& path) {
  // Ownership is released first because fclose ends the stream even when it fails; the deleter
  // must not close it again.
  if (std::fclose(file.release()) != 0) {
    throw std::runtime_error("Cannot write file " + path + ": " + Reason(errno));
  }
}

void ReplaceFileContent(const std::string& target, std::string_view bytes) {
  const std::string directory = ExtractFilePath(target);
  const std::string name = target.substr(directory.size());
  std::string partial;
  UniqueFile file;
  // A name of ours that nobody else uses; it ends in neither .xml nor .txt,
  // so that a program watching the directory leaves it alone.
  for (int attempt = 0; !file; ++attempt) {
    if (attempt == 1000) throw std::runtime_error("Cannot create file " + target);
    partial = directory;
    partial.append("~").append(name);
    if (attempt > 0) partial.append(".").append(std::to_string(attempt));
    partial.append(".ftpvarto-part");
    try {
      file = CreateNewFile(partial);
    } catch (const std::runtime_error&) {
      throw std::runtime_error("Cannot create file " + target);
    }
  }
  try {
    WriteBytes(file.get(), bytes, target);
    SyncFile(file.get(), target);
    CloseFile(std::move(file), target);
  } catch (...) {
    file.reset();
    DeleteLocalFile(partial);
    throw;
  }
  try {
    RenameOverFile(partial, target);
  } catch (const std::runtime_error&) {
    DeleteLocalFile(partial);
    throw std::runtime_error("Cannot create file " + target);
  }
}

}  // namespace varto
