#pragma once
// GHASH of AES-GCM (NIST SP 800-38D, 6.4): for the CNG streams, which build
// GCM from AES blocks because Wine's bcrypt cannot chain GCM calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varto::crypt {

using Block = std::array<std::uint8_t, 16>;

class Ghash {
 public:
  explicit Ghash(const Block& h);

  // Takes bytes in pieces of any size; a block is hashed once it is whole.
  void Update(std::string_view bytes);
  // Completes a partial block with zero bytes, as GCM pads A and C.
  void Pad();
  // The hash of the padded bytes so far.
  Block Digest();

 private:
  void MultiplyByH();

  // Shoup's 4-bit tables: i times H for each nibble i, in two 64-bit halves.
  // Lookups indexed by data mixed with H are not constant-time; that is the
  // usual software GHASH, accepted here.
  std::array<std::uint64_t, 16> high_{};
  std::array<std::uint64_t, 16> low_{};
  Block state_{};
  std::size_t filled_ = 0;  // bytes of the current block taken
};

}  // namespace varto::crypt
