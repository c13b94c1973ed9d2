/*
 * Hashes bytes arriving in pieces into one 16-byte state, through a block function chosen at
 * construction. A partial block is xored straight into the state and multiplied by H once it is
 * full or padded, so no separate buffer is needed.
 */
#include "crypt/ghash.hpp"

#include <algorithm>

#include "crypt/ghash_blocks.hpp"

namespace varto::crypt {

GhashMethod FastestGhashMethod() {
#ifdef VARTO_X86_WIDE
  static const bool carryless =
      __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("ssse3") != 0;
  if (carryless) return GhashMethod::kCarryless;
#endif
  return GhashMethod::kPortable;
}

Ghash::Ghash(const Block& h, GhashMethod method) : hashBlocks_(HashBlocksPortable), h_(h) {
#ifdef VARTO_X86_WIDE
  if (method == GhashMethod::kCarryless) hashBlocks_ = HashBlocksCarryless;
#endif
}

void Ghash::Update(std::string_view bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  if (filled_ != 0) {
    const std::size_t taken = std::min(left, state_.size() - filled_);
    for (std::size_t i = 0; i < taken; ++i) state_[filled_ + i] ^= at[i];
    filled_ += taken;
    at += taken;
    left -= taken;
    // Still short of a block: the multiplication must wait for later bytes or Pad.
    if (filled_ < state_.size()) return;
    Pad();
  }
  // With 10 bytes taken before, a piece of 30 gives 6 to the old block, one whole block here and 8
  // left over.
  const std::size_t whole = left / state_.size();
  if (whole != 0) hashBlocks_(state_, h_, at, whole);
  at += whole * state_.size();
  left -= whole * state_.size();
  for (std::size_t i = 0; i < left; ++i) state_[i] ^= at[i];
  filled_ = left;
}

void Ghash::Pad() {
  if (filled_ == 0) return;
  // The bytes taken are in the state already: the zero block only multiplies.
  constexpr Block kZero{};
  hashBlocks_(state_, h_, kZero.data(), 1);
  filled_ = 0;
}

Block Ghash::Digest() {
  Pad();
  return state_;
}

}  // namespace varto::crypt
