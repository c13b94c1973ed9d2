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
inline std::string AesGcmSeal(const crypt::Key& key, const crypt::Nonce& nonce,
                              std::string_view aad, std::string_view plain) {
  crypt::AesGcmSealer sealer(key, nonce, aad);
  std::string sealed;
  sealer.Update(plain, sealed);
  sealer.Finish(sealed);
  return sealed;
}

// nullopt when the tag does not match.
inline std::optional<std::string> AesGcmOpen(const crypt::Key& key, const crypt::Nonce& nonce,
                                             std::string_view aad, std::string_view sealed) {
  if (sealed.size() < crypt::kTagSize) return std::nullopt;
  const std::string_view body = sealed.substr(0, sealed.size() - crypt::kTagSize);
  crypt::Tag tag;
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(body.size()), sealed.end(),
            reinterpret_cast<char*>(tag.data()));
  crypt::AesGcmOpener opener(key, nonce, aad);
  std::string plain;
  opener.Update(body, plain);
  if (!opener.Finish(tag, plain)) return std::nullopt;
  return plain;
}

}  // namespace varto::test
