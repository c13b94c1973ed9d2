#include "crypt/base64_groups.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "crypt/byte_scan.hpp"

#ifdef VARTO_X86_WIDE
#include <immintrin.h>
#endif

namespace varto::crypt {
namespace {

// For each position in a group of four, the character's six bits already
// placed in the three bytes (first byte lowest), or kBadGroup: a group is
// four lookups and an OR.
constexpr std::uint32_t kBadGroup = 0x01000000;
using GroupTable = std::array<std::uint32_t, 256>;

constexpr GroupTable MakeGroupTable(int position) {
  GroupTable table{};
  table.fill(kBadGroup);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    const auto v = static_cast<std::uint32_t>(i);
    std::uint32_t placed = v << 16;
    if (position == 0) {
      placed = v << 2;
    } else if (position == 1) {
      placed = (v >> 4) | ((v & 0x0F) << 12);
    } else if (position == 2) {
      placed = ((v >> 2) << 8) | ((v & 0x03) << 22);
    }
    table[static_cast<unsigned char>(kBase64Alphabet[i])] = placed;
  }
  return table;
}
constexpr GroupTable kGroup0 = MakeGroupTable(0);
constexpr GroupTable kGroup1 = MakeGroupTable(1);
constexpr GroupTable kGroup2 = MakeGroupTable(2);
constexpr GroupTable kGroup3 = MakeGroupTable(3);

bool DecodeGroupsOneByOne(const unsigned char* from, std::size_t groups, char* to) {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < groups; ++i, from += 4, to += 3) {
    const std::uint32_t group =
        kGroup0[from[0]] | kGroup1[from[1]] | kGroup2[from[2]] | kGroup3[from[3]];
    bad |= group;
    to[0] = static_cast<char>(group & 0xFF);
    to[1] = static_cast<char>((group >> 8) & 0xFF);
    to[2] = static_cast<char>((group >> 16) & 0xFF);
  }
  return (bad & kBadGroup) == 0;
}

#ifdef VARTO_X86_WIDE
// Eight groups at a time: the characters are checked and turned into their
// six bits by lookups on their two halves, then packed into 24 bytes. Each
// step stores 32 bytes, so it runs while at least that much output remains.
constexpr std::size_t kWideGroups = 8;
constexpr std::size_t kWideMinimum = 11;  // 33 bytes of output

__attribute__((target("avx2"))) std::size_t DecodeWide(const unsigned char* from,
                                                       std::size_t groups, char* to, bool& bad) {
  // A character is outside the alphabet when the bits looked up for its low
  // and for its high half meet.
  const __m256i lowBits =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highBits =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What each range of the alphabet adds to become its value; '/' shares its
  // high half with '+' and takes the entry before.
  const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i halfMask = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pairs = _mm256_set1_epi32(0x01400140);
  const __m256i quads = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
  __m256i misses = _mm256_setzero_si256();
  std::size_t done = 0;
  for (; groups - done >= kWideMinimum; done += kWideGroups, from += 32, to += 24) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), halfMask);
    const __m256i low = _mm256_and_si256(text, halfMask);
    misses = _mm256_or_si256(misses, _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low),
                                                      _mm256_shuffle_epi8(highBits, high)));
    const __m256i shift =
        _mm256_shuffle_epi8(shifts, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high));
    const __m256i values = _mm256_add_epi8(text, shift);
    // Two characters into 12 bits, two of those into 24, then the three
    // bytes of each group in order, the lanes joined.
    const __m256i joined = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), quads);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(joined, order), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
  }
  bad = _mm256_testz_si256(misses, misses) == 0;
  return done;
}
#endif

}  // namespace

bool DecodeBase64Groups(const char* from, std::size_t groups, char* to) {
  const auto* text = reinterpret_cast<const unsigned char*>(from);
#ifdef VARTO_X86_WIDE
  if (groups >= kWideMinimum && ProcessorHasAvx2()) {
    bool bad = false;
    const std::size_t done = DecodeWide(text, groups, to, bad);
    if (bad) return false;
    text += done * 4;
    to += done * 3;
    groups -= done;
  }
#endif
  return DecodeGroupsOneByOne(text, groups, to);
}

}  // namespace varto::crypt
