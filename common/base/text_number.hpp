#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace varto {

// A decimal integer with an optional sign, nothing else; nullopt when the
// text is not one or does not fit 32 bits.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// The same, throwing std::runtime_error "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace varto
