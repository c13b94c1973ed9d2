// GHASH's multiply with plain integer multiplications, for processors
// without carry-less multiplication. A product of bits taken four apart
// (x & 0x1111...) keeps each sum of bit products in its own four bits, so
// its lowest bit is the carry-less sum: sixteen such products make one
// 32 x 32 carry-less product, and Karatsuba builds 128 x 128 from nine.
#include <cstdint>

#include "crypt/big_endian.hpp"
#include "crypt/ghash_blocks.hpp"

namespace varto::crypt {
namespace {

struct Words128 {
  std::uint64_t high;
  std::uint64_t low;
};

// The carry-less product of two 32-bit values. Each bit of the product
// gathers at most eight bit products, which fit below the next bit kept.
std::uint64_t CarrylessMultiply32(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint64_t kSpread = 0x1111111111111111;
  const std::uint64_t x0 = x & (kSpread << 0);
  const std::uint64_t x1 = x & (kSpread << 1);
  const std::uint64_t x2 = x & (kSpread << 2);
  const std::uint64_t x3 = x & (kSpread << 3);
  const std::uint64_t y0 = y & (kSpread << 0);
  const std::uint64_t y1 = y & (kSpread << 1);
  const std::uint64_t y2 = y & (kSpread << 2);
  const std::uint64_t y3 = y & (kSpread << 3);
  const std::uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
  const std::uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
  const std::uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
  const std::uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
  return (z0 & (kSpread << 0)) | (z1 & (kSpread << 1)) | (z2 & (kSpread << 2)) |
         (z3 & (kSpread << 3));
}

Words128 CarrylessMultiply64(std::uint64_t x, std::uint64_t y) {
  const auto xLow = static_cast<std::uint32_t>(x);
  const auto xHigh = static_cast<std::uint32_t>(x >> 32);
  const auto yLow = static_cast<std::uint32_t>(y);
  const auto yHigh = static_cast<std::uint32_t>(y >> 32);
  const std::uint64_t low = CarrylessMultiply32(xLow, yLow);
  const std::uint64_t high = CarrylessMultiply32(xHigh, yHigh);
  const std::uint64_t middle = CarrylessMultiply32(xLow ^ xHigh, yLow ^ yHigh) ^ low ^ high;
  return {high ^ (middle >> 32), low ^ (middle << 32)};
}

// x * h in GCM's order: the first bit of a block, the top bit here, is x^0.
// The 255-bit product of such reflected values, moved up one bit, holds the
// coefficients 0-127 in its top half and 128-254 in its bottom half; those
// fold back by x^128 = 1 + x + x^2 + x^7, which is a right shift here.
Words128 MultiplyInField(Words128 x, Words128 h) {
  const Words128 low = CarrylessMultiply64(x.low, h.low);
  const Words128 high = CarrylessMultiply64(x.high, h.high);
  Words128 middle = CarrylessMultiply64(x.low ^ x.high, h.low ^ h.high);
  middle.high ^= low.high ^ high.high;
  middle.low ^= low.low ^ high.low;
  // The product in four words, w3 the top one, then moved up one bit.
  std::uint64_t w3 = high.high;
  std::uint64_t w2 = high.low ^ middle.high;
  std::uint64_t w1 = low.high ^ middle.low;
  std::uint64_t w0 = low.low;
  w3 = (w3 << 1) | (w2 >> 63);
  w2 = (w2 << 1) | (w1 >> 63);
  w1 = (w1 << 1) | (w0 >> 63);
  w0 <<= 1;
  // The bits that the shifts by 1, 2 and 7 push out of the bottom fold to the
  // top first: their own shifts then stay inside.
  w1 ^= (w0 << 63) ^ (w0 << 62) ^ (w0 << 57);
  const std::uint64_t foldHigh = w1 ^ (w1 >> 1) ^ (w1 >> 2) ^ (w1 >> 7);
  const std::uint64_t foldLow =
      w0 ^ ((w0 >> 1) | (w1 << 63)) ^ ((w0 >> 2) | (w1 << 62)) ^ ((w0 >> 7) | (w1 << 57));
  return {w3 ^ foldHigh, w2 ^ foldLow};
}

}  // namespace

void HashBlocksPortable(Block& state, const Block& h, const std::uint8_t* blocks,
                        std::size_t count) {
  const Words128 factor{LoadBigEndian(h.data()), LoadBigEndian(h.data() + 8)};
  Words128 x{LoadBigEndian(state.data()), LoadBigEndian(state.data() + 8)};
  for (std::size_t i = 0; i < count; ++i, blocks += 16) {
    x.high ^= LoadBigEndian(blocks);
    x.low ^= LoadBigEndian(blocks + 8);
    x = MultiplyInField(x, factor);
  }
  StoreBigEndian(x.high, state.data());
  StoreBigEndian(x.low, state.data() + 8);
}

}  // namespace varto::crypt
