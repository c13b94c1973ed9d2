// GHASH's multiply with PCLMULQDQ, the same arithmetic as the portable one:
// a Karatsuba product of the byte-reversed blocks, moved up one bit and
// folded by x^128 = 1 + x + x^2 + x^7. Compiled for the processor feature
// alone, so the rest of the build needs no flag; run only where it is found.
#include "crypt/ghash_blocks.hpp"

#ifdef VARTO_X86_WIDE
#include <immintrin.h>

namespace varto::crypt {
namespace {

// The 128-bit value shifted right by kBits (below 64).
template <int kBits>
__attribute__((target("sse2"))) __m128i ShiftRight128(__m128i value) {
  return _mm_or_si128(_mm_srli_epi64(value, kBits),
                      _mm_srli_si128(_mm_slli_epi64(value, 64 - kBits), 8));
}

// GCM's first byte is the top of the 128-bit value.
__attribute__((target("ssse3"))) __m128i ReverseBytes(__m128i value) {
  return _mm_shuffle_epi8(value,
                          _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

__attribute__((target("ssse3"))) __m128i LoadReversed(const std::uint8_t* bytes) {
  return ReverseBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

__attribute__((target("pclmul,ssse3"))) __m128i MultiplyInField(__m128i x, __m128i h) {
  const __m128i low = _mm_clmulepi64_si128(x, h, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, h, 0x11);
  const __m128i xHalves = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0x4E));
  const __m128i hHalves = _mm_xor_si128(h, _mm_shuffle_epi32(h, 0x4E));
  const __m128i middle =
      _mm_xor_si128(_mm_clmulepi64_si128(xHalves, hHalves, 0x00), _mm_xor_si128(low, high));
  __m128i bottom = _mm_xor_si128(low, _mm_slli_si128(middle, 8));
  __m128i top = _mm_xor_si128(high, _mm_srli_si128(middle, 8));
  // Up one bit across all 256.
  const __m128i bottomOut = _mm_srli_epi64(bottom, 63);
  const __m128i topOut = _mm_srli_epi64(top, 63);
  bottom = _mm_or_si128(_mm_slli_epi64(bottom, 1), _mm_slli_si128(bottomOut, 8));
  top = _mm_or_si128(_mm_or_si128(_mm_slli_epi64(top, 1), _mm_slli_si128(topOut, 8)),
                     _mm_srli_si128(bottomOut, 8));
  // The bits that the shifts by 1, 2 and 7 push out of the bottom fold to the
  // top first: their own shifts then stay inside.
  const __m128i pushedOut =
      _mm_xor_si128(_mm_xor_si128(_mm_slli_epi64(bottom, 63), _mm_slli_epi64(bottom, 62)),
                    _mm_slli_epi64(bottom, 57));
  bottom = _mm_xor_si128(bottom, _mm_slli_si128(pushedOut, 8));
  const __m128i folded =
      _mm_xor_si128(_mm_xor_si128(bottom, ShiftRight128<1>(bottom)),
                    _mm_xor_si128(ShiftRight128<2>(bottom), ShiftRight128<7>(bottom)));
  return _mm_xor_si128(top, folded);
}

}  // namespace

__attribute__((target("pclmul,ssse3"))) void HashBlocksCarryless(Block& state, const Block& h,
                                                                 const std::uint8_t* blocks,
                                                                 std::size_t count) {
  const __m128i factor = LoadReversed(h.data());
  __m128i x = LoadReversed(state.data());
  for (std::size_t i = 0; i < count; ++i, blocks += 16) {
    x = MultiplyInField(_mm_xor_si128(x, LoadReversed(blocks)), factor);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), ReverseBytes(x));
}

}  // namespace varto::crypt
#endif
