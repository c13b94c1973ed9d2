/*
 * Looks up values in a list of "name=value" lines; GetSetting and HasSetting share one search.
 */
#include "common/settings.hpp"

#include "common/text_case.hpp"

namespace varto {
namespace {

const std::string* FindLine(const Settings& settings, std::string_view name) {
  for (const std::string& line : settings) {
    const std::size_t equals = line.find('=');
    // The first matching line wins; a line without '=' never matches.
    if (equals != std::string::npos && SameText(std::string_view(line).substr(0, equals), name)) {
      return &line;
    }
  }
  return nullptr;
}

}  // namespace

std::string GetSetting(const Settings& settings, std::string_view name) {
  const std::string* line = FindLine(settings, name);
  // Cut at the first '=': "a=b=c" gives "b=c".
  return line == nullptr ? std::string() : line->substr(line->find('=') + 1);
}

bool HasSetting(const Settings& settings, std::string_view name) {
  return FindLine(settings, name) != nullptr;
}

}  // namespace varto
