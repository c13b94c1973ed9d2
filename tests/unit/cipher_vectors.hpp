/*
 * Turns a text file of named test vectors into records, and their hex fields into bytes.
 * LoadVectors builds one Vector for each [name] header and fills it from the field=value lines
 * below; FromHex, ArrayFromHex and PlainOf then decode what a test asks for. A line of no known
 * form, a missing field or a wrong length ends in std::runtime_error.
 */
#pragma once
// The known-answer vectors of tests/vectors/cipher_vectors.txt, read for the
// whole-text and the streaming tests alike.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/utf8_path.hpp"

namespace varto::test {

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

inline std::string FromHex(const std::string& hex) {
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
  // The length must match exactly: a shorter text would leave zeros at the end, and a longer one
  // would be copied past the array.
  if (bytes.size() != array.size()) throw std::runtime_error("wrong length: " + hex);
  std::copy(bytes.begin(), bytes.end(), array.begin());
  return array;
}

inline std::vector<Vector> LoadVectors() {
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
    // A field needs a header above it, because the code below writes to the last vector in the
    // list.
    if (vectors.empty() || equals == std::string::npos) {
      throw std::runtime_error("bad vector line: " + line);
    }
    const std::string field = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Repeated cipher lines are joined in file order; any other field given twice keeps its last
    // value.
    if (field == "cipher") {
      vectors.back().cipherText += value + "\r\n";
    } else {
      vectors.back().fields[field] = value;
    }
  }
  return vectors;
}

inline std::string PlainOf(const Vector& vector) {
  // A pattern holds only a decimal length, and the bytes count up from 0: byte 250 is 250, byte
  // 251 is 0 again.
  if (!vector.fields.contains("plain-pattern")) return FromHex(vector.Field("plain"));
  std::string plain(std::stoul(vector.Field("plain-pattern")), '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i % 251);
  return plain;
}

inline std::uint64_t Fnv1a64(const std::string& bytes) {
  std::uint64_t value = 0xCBF29CE484222325ULL;
  for (const char c : bytes) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and change
    // the upper bits too.
    value = (value ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  }
  return value;
}

}  // namespace varto::test
