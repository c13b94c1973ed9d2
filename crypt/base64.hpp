#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace varto::crypt {

// Standard base64 (RFC 4648) with padding.
std::string Base64Encode(std::string_view bytes);

// Strict decoding: nullopt for any character outside the alphabet, a wrong
// length or misplaced padding.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace varto::crypt
