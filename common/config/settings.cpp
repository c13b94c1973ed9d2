#include "common/config/settings.hpp"

#include "common/base/text_case.hpp"

namespace varto {
namespace {

bool Named(const std::string& line, std::string_view name) {
  const std::size_t equals = line.find('=');
  return equals != std::string::npos &&
         SameTextAscii(std::string_view(line).substr(0, equals), name);
}

const std::string* FindLine(const Settings& settings, std::string_view name) {
  for (const std::string& line : settings) {
    if (Named(line, name)) return &line;
  }
  return nullptr;
}

}  // namespace

std::string GetSetting(const Settings& settings, std::string_view name) {
  const std::string* line = FindLine(settings, name);
  return line == nullptr ? std::string() : line->substr(line->find('=') + 1);
}

std::vector<std::string> GetAllSettings(const Settings& settings, std::string_view name) {
  std::vector<std::string> values;
  for (const std::string& line : settings) {
    if (Named(line, name)) values.push_back(line.substr(line.find('=') + 1));
  }
  return values;
}

bool HasSetting(const Settings& settings, std::string_view name) {
  return FindLine(settings, name) != nullptr;
}

}  // namespace varto
