/*
 * Cuts path texts by searching for the last separator, without touching the file system.
 */
#include "common/base/path_helpers.hpp"

namespace varto {

std::string StripTrailingBackslash(std::string_view text) {
  if (!text.empty() && text.back() == kPathSeparator) text.remove_suffix(1);
  return std::string(text);
}

std::string ExtractFilePath(std::string_view path) {
  const std::size_t last = path.rfind(kPathSeparator);
  // Without a separator there is no directory part: "a.txt" gives an empty text.
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string GetLastPathElement(std::string_view path) {
  constexpr std::string_view kSeparators = "/\\";
  std::size_t last = path.find_last_of(kSeparators);
  // For "a/b/" the search runs again on "a/b" and gives "b".
  if (last != std::string_view::npos && last + 1 == path.size()) {
    path.remove_suffix(1);
    last = path.find_last_of(kSeparators);
  }
  std::string element(last == std::string_view::npos ? path : path.substr(last + 1));
  // "/" itself leaves nothing once its separator is dropped.
  return element.empty() ? "/" : element;
}

}  // namespace varto
