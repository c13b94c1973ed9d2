#pragma once
#include <string>
#include <string_view>

namespace varto {

// Bytes as lowercase hexadecimal digits, two for each byte.
std::string LowerHex(std::string_view bytes);

}  // namespace varto
