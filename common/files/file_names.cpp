#include "common/files/file_names.hpp"

#include <algorithm>

#include "common/base/text_case.hpp"
#include "common/files/local_file_name.hpp"

namespace varto {

std::string FileExtension(std::string_view name) {
  const std::size_t dot = name.find_last_of(".\\/:");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

bool IsXmlExtension(std::string_view name) { return LowerCaseLatin(FileExtension(name)) == ".xml"; }

bool IsTxtExtension(std::string_view name) { return LowerCaseLatin(FileExtension(name)) == ".txt"; }

bool IsPlainFileName(std::string_view name) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(), control) && IsStorableFileName(name);
}

}  // namespace varto
