/*
 * Walks the root's entries, holds each sending folder open, and counts its matching names while
 * keeping the smallest modification time.
 */
#include "common/files/upload_waiting.hpp"

#include "common/base/path_helpers.hpp"
#include "common/files/file_names.hpp"
#include "common/files/held_directory.hpp"
#include "common/files/upload_root.hpp"

namespace varto {

WaitingUploads CountWaitingUploads(const std::string& root) {
  WaitingUploads waiting;
  for (const std::string& entry : UploadRootEntries(root)) {
    std::string path = root;
    path += kPathSeparator;
    path += entry;
    if (!SendsFrom(path)) continue;
    // Names and stamps come from this one handle, both for the folder that was opened.
    const HeldDirectory folder = HeldDirectory::Open(path);
    for (const std::string& name : folder.Names()) {
      if (!IsXmlExtension(name) && !IsTxtExtension(name)) continue;
      const auto stamp = folder.Stamp(name);
      if (!stamp) continue;  // gone since the listing
      ++waiting.files;
      // The empty test comes first: the first file sets the time.
      if (!waiting.oldest || stamp->modified < *waiting.oldest) waiting.oldest = stamp->modified;
    }
  }
  return waiting;
}

}  // namespace varto
