// Known answers made by tests/vectors/make_cipher_vectors.py with an AES-GCM
// independent of ours: the Linux (OpenSSL) and Windows (CNG) builds must both
// give exactly these bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_text.hpp"
#include "tests/unit/aes_gcm_whole.hpp"
#include "tests/unit/cipher_vectors.hpp"

namespace {

using varto::crypt::DecryptText;
using varto::crypt::EncryptText;
using varto::crypt::Key;
using varto::crypt::Nonce;
using varto::test::AesGcmEncrypt;
using varto::test::AesGcmOpen;
using varto::test::ArrayFromHex;
using varto::test::Fnv1a64;
using varto::test::FromHex;
using varto::test::LoadVectors;
using varto::test::PlainOf;
using varto::test::Vector;

// The fixed nonce makes the output repeatable, so it can be compared byte for byte.
void CheckEncrypt(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
  const std::string plain = PlainOf(vector);
  const std::string encrypted = EncryptText(key, nonce, plain);
  // A vector with a cipher-size field is checked by length and FNV-1a hash, the hash being read as
  // hexadecimal; without that field the text itself is compared.
  if (vector.fields.contains("cipher-size")) {
    EXPECT_EQ(encrypted.size(), std::stoul(vector.Field("cipher-size")));
    EXPECT_EQ(Fnv1a64(encrypted), std::stoull(vector.Field("cipher-fnv1a64"), nullptr, 16));
  } else {
    EXPECT_EQ(encrypted, vector.cipherText);
  }
  // Decrypts what was just produced, so both directions must agree as well as match the vector.
  EXPECT_EQ(DecryptText(key, encrypted), plain);
}

// Checks opening alone: the vector needs no nonce field, and DecryptText gets only the key and the
// text.
void CheckOpen(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  EXPECT_EQ(DecryptText(key, vector.cipherText), PlainOf(vector));
}

// Works on bytes below the text format: the associated data is given apart, and one expected
// string serves both as the result of encrypting and as the input for opening.
void CheckRaw(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
  const std::string aad = FromHex(vector.Field("aad"));
  const std::string plain = FromHex(vector.Field("plain"));
  const std::string expected = FromHex(vector.Field("encrypted"));
  EXPECT_EQ(AesGcmEncrypt(key, nonce, aad, plain), expected);
  EXPECT_EQ(AesGcmOpen(key, nonce, aad, expected), plain);
  std::string altered = expected;
  // Flipping the lowest bit of the last byte must give nullopt, not a changed plain text.
  altered.back() = static_cast<char>(altered.back() ^ 0x01);
  EXPECT_EQ(AesGcmOpen(key, nonce, aad, altered), std::nullopt);
}

TEST(CipherVectors, EveryVectorGivesItsKnownAnswer) {
  const std::vector<Vector> vectors = LoadVectors();
  std::set<std::string> kinds;
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    // A vector without a kind throws here and ends the whole test.
    const std::string& kind = vector.Field("kind");
    kinds.insert(kind);
    if (kind == "encrypt") {
      CheckEncrypt(vector);
    } else if (kind == "decrypt") {
      CheckOpen(vector);
    } else if (kind == "raw") {
      CheckRaw(vector);
    } else {
      // Records a failure but goes on, so the remaining vectors are still checked.
      ADD_FAILURE() << "unknown kind " << kind;
    }
  }
  // A truncated or empty file must not pass for want of vectors.
  EXPECT_EQ(kinds, (std::set<std::string>{"decrypt", "raw", "encrypt"}));
}

}  // namespace
