#pragma once
// AES-256-GCM over a whole text, through the streams in one piece: what the
// known-answer and NIST vectors are checked against, and what the tests that
// cut texts into pieces compare with.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "crypt/aes_gcm.hpp"

namespace varto::test {

// The cipher bytes followed by the 16-byte tag.
inline std::string AesGcmEncrypt(const crypt::Key& key, const crypt::Nonce& nonce,
                                 std::string_view aad, std::string_view plain) {
  crypt::AesGcmEncryptor encryptor(key, nonce, aad);
  std::string encrypted;
  encryptor.Update(plain, encrypted);
  encryptor.Finish(encrypted);
  return encrypted;
}

// nullopt when the tag does not match.
inline std::optional<std::string> AesGcmOpen(const crypt::Key& key, const crypt::Nonce& nonce,
                                             std::string_view aad, std::string_view encrypted) {
  if (encrypted.size() < crypt::kTagSize) return std::nullopt;
  const std::string_view body = encrypted.substr(0, encrypted.size() - crypt::kTagSize);
  crypt::Tag tag;
  std::copy(encrypted.begin() + static_cast<std::ptrdiff_t>(body.size()), encrypted.end(),
            reinterpret_cast<char*>(tag.data()));
  crypt::AesGcmDecryptor decryptor(key, nonce, aad);
  std::string plain;
  decryptor.Update(body, plain);
  if (!decryptor.Finish(tag, plain)) return std::nullopt;
  return plain;
}

}  // namespace varto::test
