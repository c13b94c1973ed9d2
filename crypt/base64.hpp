#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace varto::crypt {

// Standard base64 (RFC 4648) with padding.
std::string Base64Encode(std::string_view bytes);
// The same, appended to out.
void AppendBase64(std::string_view bytes, std::string& out);

// Strict decoding: nullopt for any character outside the alphabet, a wrong
// length or misplaced padding.
std::optional<std::string> Base64Decode(std::string_view text);
// The same, appended to out; false (out as it was) where nullopt comes.
bool AppendBase64Decoded(std::string_view text, std::string& out);

}  // namespace varto::crypt
