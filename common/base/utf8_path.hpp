#pragma once
// Paths are UTF-8 text inside the system; the file system wants its own form
// (UTF-16 on Windows), so every path goes through here on its way out.
#include <filesystem>
#include <string>
#include <string_view>

namespace varto {

inline std::filesystem::path Utf8Path(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

inline std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace varto
