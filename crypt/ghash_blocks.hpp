#pragma once
// The two ways Ghash multiplies by H. Each sets state = (state xor block) * H
// for each of `count` blocks of 16 bytes in turn, in GCM's bit order, with no
// branch and no memory access that depends on H or the data.
#include <cstddef>
#include <cstdint>

#include "crypt/byte_scan.hpp"  // VARTO_X86_WIDE
#include "crypt/ghash.hpp"

namespace varto::crypt {

void HashBlocksPortable(Block& state, const Block& h, const std::uint8_t* blocks,
                        std::size_t count);

#ifdef VARTO_X86_WIDE
// Needs PCLMULQDQ and SSSE3.
void HashBlocksCarryless(Block& state, const Block& h, const std::uint8_t* blocks,
                         std::size_t count);
#endif

}  // namespace varto::crypt
