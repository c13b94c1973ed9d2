#include "common/settings.hpp"

#include <algorithm>

namespace varto {
namespace {

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

const std::string* FindLine(const Settings& settings, std::string_view name) {
  for (const std::string& line : settings) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(std::string_view(line).substr(0, equals), name)) {
      return &line;
    }
  }
  return nullptr;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return ToUpperAscii(x) == ToUpperAscii(y); });
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

std::string GetSetting(const Settings& settings, std::string_view name) {
  const std::string* line = FindLine(settings, name);
  return line == nullptr ? std::string() : line->substr(line->find('=') + 1);
}

bool HasSetting(const Settings& settings, std::string_view name) {
  return FindLine(settings, name) != nullptr;
}

}  // namespace varto
