/*
 * Parses a whole text as a 32-bit decimal integer; the throwing form builds on the optional one.
 */
#include "common/base/text_number.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

namespace varto {

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  // from_chars takes no "+"; a sign of either kind is allowed here.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  // Without the second test "+-5" would pass as -5.
  if (text.empty() || (plus && text.starts_with('-'))) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters fail too: "12a" stops at the "a", short of the end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int32_t StrToInt(std::string_view text) {
  if (auto value = ParseInt32(text)) return *value;
  throw std::runtime_error("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace varto
