/*
 * Lists the root's top-level entries and tells which of them are sent from. A link is listed but
 * refused by SendsFrom.
 */
#include "common/files/upload_root.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/base/utf8_path.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"

namespace varto {

std::vector<std::string> UploadRootEntries(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(Utf8Path(root), error);
  // A failed open or step sets `error` and ends the loop, so the throw below covers both and no
  // partial list is returned.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code kind;
    const std::string path = Utf8Text(entries->path());
    if ((entries->is_directory(kind) || entries->is_regular_file(kind) || IsLink(path)) &&
        !IsHiddenOrSystem(path)) {
      names.push_back(Utf8Text(entries->path().filename()));
    }
  }
  if (error) throw std::runtime_error("Cannot read directory " + root + ": " + error.message());
  return names;
}

bool SendsFrom(const std::string& path) { return !IsLink(path) && DirectoryExists(path); }

}  // namespace varto
