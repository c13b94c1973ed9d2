#include "crypt/ghash.hpp"

namespace varto::crypt {
namespace {

// What the four bits shifted out of x^127 fold back to, at the top of the
// high half: x^128 = 1 + x + x^2 + x^7, bits in GCM's order (0xE1...).
constexpr std::array<std::uint64_t, 16> kReduce = [] {
  std::array<std::uint64_t, 16> table{};
  for (unsigned i = 0; i < 16; ++i) {
    for (unsigned bit = 0; bit < 4; ++bit) {
      if ((i & (1U << bit)) != 0) table[i] ^= (std::uint64_t{0xE100} >> (3 - bit)) << 48;
    }
  }
  return table;
}();

std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

void StoreBigEndian(std::uint64_t value, std::uint8_t* bytes) {
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace

Ghash::Ghash(const Block& h) {
  // Index 8 is H (the nibble's first bit is x^0); 4, 2 and 1 are H times
  // x, x^2 and x^3; the rest are sums of those.
  std::uint64_t high = LoadBigEndian(h.data());
  std::uint64_t low = LoadBigEndian(h.data() + 8);
  high_[8] = high;
  low_[8] = low;
  for (unsigned i = 4; i > 0; i >>= 1) {
    const std::uint64_t carry = (low & 1) != 0 ? std::uint64_t{0xE1} << 56 : 0;
    low = (high << 63) | (low >> 1);
    high = (high >> 1) ^ carry;
    high_[i] = high;
    low_[i] = low;
  }
  for (unsigned i = 2; i <= 8; i *= 2) {
    for (unsigned j = 1; j < i; ++j) {
      high_[i + j] = high_[i] ^ high_[j];
      low_[i + j] = low_[i] ^ low_[j];
    }
  }
}

void Ghash::Update(std::string_view bytes) {
  for (const char c : bytes) {
    state_[filled_++] ^= static_cast<std::uint8_t>(c);
    if (filled_ == state_.size()) MultiplyByH();
  }
}

void Ghash::Pad() {
  if (filled_ != 0) MultiplyByH();
}

Block Ghash::Digest() {
  Pad();
  return state_;
}

// Horner over the nibbles from the last: shift by x^4, add nibble times H.
void Ghash::MultiplyByH() {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (std::size_t i = state_.size(); i-- > 0;) {
    const unsigned byte = state_[i];
    for (const unsigned nibble : {byte & 0x0FU, byte >> 4}) {
      const auto out = static_cast<unsigned>(low & 0x0F);
      low = (high << 60) | (low >> 4);
      high = (high >> 4) ^ kReduce[out];
      high ^= high_[nibble];
      low ^= low_[nibble];
    }
  }
  StoreBigEndian(high, state_.data());
  StoreBigEndian(low, state_.data() + 8);
  filled_ = 0;
}

}  // namespace varto::crypt
