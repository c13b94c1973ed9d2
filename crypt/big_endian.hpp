#pragma once
// GCM's counters, lengths and hash blocks are big-endian numbers.
#include <cstddef>
#include <cstdint>

namespace varto::crypt {

// The low `size` bytes of the value, the most significant first; Byte is
// char or std::uint8_t.
template <typename Byte>
void StoreBigEndian(std::uint64_t value, Byte* bytes, std::size_t size = 8) {
  for (std::size_t i = size; i-- > 0;) {
    bytes[i] = static_cast<Byte>(value & 0xFF);
    value >>= 8;
  }
}

// Eight bytes, the most significant first.
inline std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace varto::crypt
