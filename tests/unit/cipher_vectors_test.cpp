// Known answers made by tests/vectors/make_cipher_vectors.py with an AES-GCM
// independent of ours: the Linux (OpenSSL) and Windows (CNG) builds must both
// give exactly these bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utf8_path.hpp"
#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_text.hpp"

namespace {

using varto::crypt::AesGcmOpen;
using varto::crypt::AesGcmSeal;
using varto::crypt::Key;
using varto::crypt::Nonce;
using varto::crypt::OpenText;
using varto::crypt::SealText;

struct Vector {
  std::string name;
  std::map<std::string, std::string> fields;
  std::string cipherText;  // the cipher= lines, each with CR LF

  const std::string& Field(const std::string& field) const {
    const auto found = fields.find(field);
    if (found == fields.end()) throw std::runtime_error(name + ": no field " + field);
    return found->second;
  }
};

std::string FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length: " + hex);
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

template <typename Array>
Array ArrayFromHex(const std::string& hex) {
  const std::string bytes = FromHex(hex);
  Array array{};
  if (bytes.size() != array.size()) throw std::runtime_error("wrong length: " + hex);
  std::copy(bytes.begin(), bytes.end(), array.begin());
  return array;
}

std::vector<Vector> LoadVectors() {
  std::ifstream file(varto::Utf8Path(FTPVARTO_VECTORS), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + std::string(FTPVARTO_VECTORS));
  std::vector<Vector> vectors;
  std::string line;
  while (std::getline(file, line)) {
    // Tolerate a checkout that turned the line ends into CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      vectors.push_back({line.substr(1, line.size() - 2), {}, {}});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (vectors.empty() || equals == std::string::npos) {
      throw std::runtime_error("bad vector line: " + line);
    }
    const std::string field = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (field == "cipher") {
      vectors.back().cipherText += value + "\r\n";
    } else {
      vectors.back().fields[field] = value;
    }
  }
  return vectors;
}

std::string PlainOf(const Vector& vector) {
  if (!vector.fields.contains("plain-pattern")) return FromHex(vector.Field("plain"));
  std::string plain(std::stoul(vector.Field("plain-pattern")), '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i % 251);
  return plain;
}

std::uint64_t Fnv1a64(const std::string& bytes) {
  std::uint64_t value = 0xCBF29CE484222325ULL;
  for (const char c : bytes) {
    value = (value ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  }
  return value;
}

void CheckSeal(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
  const std::string plain = PlainOf(vector);
  const std::string sealed = SealText(key, nonce, plain);
  if (vector.fields.contains("cipher-size")) {
    EXPECT_EQ(sealed.size(), std::stoul(vector.Field("cipher-size")));
    EXPECT_EQ(Fnv1a64(sealed), std::stoull(vector.Field("cipher-fnv1a64"), nullptr, 16));
  } else {
    EXPECT_EQ(sealed, vector.cipherText);
  }
  EXPECT_EQ(OpenText(key, sealed), plain);
}

void CheckOpen(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  EXPECT_EQ(OpenText(key, vector.cipherText), PlainOf(vector));
}

void CheckRaw(const Vector& vector) {
  const auto key = ArrayFromHex<Key>(vector.Field("key"));
  const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
  const std::string aad = FromHex(vector.Field("aad"));
  const std::string plain = FromHex(vector.Field("plain"));
  const std::string expected = FromHex(vector.Field("sealed"));
  EXPECT_EQ(AesGcmSeal(key, nonce, aad, plain), expected);
  EXPECT_EQ(AesGcmOpen(key, nonce, aad, expected), plain);
  std::string altered = expected;
  altered.back() = static_cast<char>(altered.back() ^ 0x01);
  EXPECT_EQ(AesGcmOpen(key, nonce, aad, altered), std::nullopt);
}

TEST(CipherVectors, EveryVectorGivesItsKnownAnswer) {
  const std::vector<Vector> vectors = LoadVectors();
  std::set<std::string> kinds;
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    const std::string& kind = vector.Field("kind");
    kinds.insert(kind);
    if (kind == "seal") {
      CheckSeal(vector);
    } else if (kind == "open") {
      CheckOpen(vector);
    } else if (kind == "raw") {
      CheckRaw(vector);
    } else {
      ADD_FAILURE() << "unknown kind " << kind;
    }
  }
  // A truncated or empty file must not pass for want of vectors.
  EXPECT_EQ(kinds, (std::set<std::string>{"open", "raw", "seal"}));
}

}  // namespace
