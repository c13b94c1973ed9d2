#pragma once
// Decoding runs of whole base64 groups without padding, the bulk of every
// cipher text: hundreds of megabytes for a large file. Uses AVX2 where the
// processor has it.
#include <cstddef>
#include <string_view>

namespace varto::crypt {

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decodes `groups` groups of four characters at `from` into three bytes each
// at `to`. False when a character is outside the alphabet, '=' included; the
// bytes at `to` then mean nothing.
bool DecodeBase64Groups(const char* from, std::size_t groups, char* to);

}  // namespace varto::crypt
