#pragma once
// AES-256-GCM and random bytes from the platform's cipher provider (OpenSSL on
// Linux, CNG on Windows). One implementation file per provider.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varto::crypt {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Key = std::array<std::uint8_t, kKeySize>;
using Nonce = std::array<std::uint8_t, kNonceSize>;

// Returns the cipher bytes followed by the 16-byte tag. Throws CipherError.
std::string AesGcmSeal(const Key& key, const Nonce& nonce, std::string_view aad,
                       std::string_view plain);

// Takes the cipher bytes followed by the tag; nullopt when the tag does not
// match. Throws CipherError when the provider fails.
std::optional<std::string> AesGcmOpen(const Key& key, const Nonce& nonce, std::string_view aad,
                                      std::string_view sealed);

// Fills the buffer from the system's cryptographic random source.
void RandomBytes(std::span<std::uint8_t> buffer);

}  // namespace varto::crypt
