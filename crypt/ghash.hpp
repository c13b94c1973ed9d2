#pragma once
// GHASH of AES-GCM (NIST SP 800-38D, 6.4): for the CNG streams, which build
// GCM from AES blocks because Wine's bcrypt cannot chain GCM calls. H is a
// secret: both ways of multiplying take the same time and touch the same
// memory whatever H and the data are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varto::crypt {

using Block = std::array<std::uint8_t, 16>;

enum class GhashMethod {
  kPortable,   // integer multiplications of bits spread apart
  kCarryless,  // PCLMULQDQ; only where FastestGhashMethod() gives it
};

// The method this processor runs fastest, decided once.
GhashMethod FastestGhashMethod();

class Ghash {
 public:
  explicit Ghash(const Block& h, GhashMethod method = FastestGhashMethod());

  // Takes bytes in pieces of any size; a block is hashed once it is whole.
  void Update(std::string_view bytes);
  // Completes a partial block with zero bytes, as GCM pads A and C.
  void Pad();
  // The hash of the padded bytes so far.
  Block Digest();

 private:
  // One of crypt/ghash_blocks.hpp's.
  using HashBlocks = void (*)(Block& state, const Block& h, const std::uint8_t* blocks,
                              std::size_t count);

  HashBlocks hashBlocks_;
  Block h_;
  Block state_{};
  std::size_t filled_ = 0;  // bytes of the current block taken
};

}  // namespace varto::crypt
