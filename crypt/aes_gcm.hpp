#pragma once
// AES-256-GCM and random bytes from the platform's cipher provider (OpenSSL on
// Linux, CNG on Windows). One implementation file per provider.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace varto::crypt {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Key = std::array<std::uint8_t, kKeySize>;
using Nonce = std::array<std::uint8_t, kNonceSize>;
using Tag = std::array<std::uint8_t, kTagSize>;

// AES-256-GCM over a text given in pieces of any size: joined, the same bytes
// as for the whole. Throws CipherError when the provider fails.
class AesGcmEncryptor {
 public:
  AesGcmEncryptor(const Key& key, const Nonce& nonce, std::string_view aad);
  ~AesGcmEncryptor();
  AesGcmEncryptor(const AesGcmEncryptor&) = delete;
  AesGcmEncryptor& operator=(const AesGcmEncryptor&) = delete;

  // Appends the cipher bytes for the piece to out (some may come later).
  void Update(std::string_view plain, std::string& out);
  // Appends the remaining cipher bytes and the tag.
  void Finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The reverse: takes the cipher bytes in pieces, without the tag, and gives
// plain bytes before the tag is checked. Nothing it gave may be used unless
// Finish returned true.
class AesGcmDecryptor {
 public:
  AesGcmDecryptor(const Key& key, const Nonce& nonce, std::string_view aad);
  ~AesGcmDecryptor();
  AesGcmDecryptor(const AesGcmDecryptor&) = delete;
  AesGcmDecryptor& operator=(const AesGcmDecryptor&) = delete;

  void Update(std::string_view encrypted, std::string& out);
  // Appends the remaining plain bytes; false when the tag does not match.
  bool Finish(const Tag& tag, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills the buffer from the system's cryptographic random source.
void RandomBytes(std::span<std::uint8_t> buffer);

}  // namespace varto::crypt
