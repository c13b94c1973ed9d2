#pragma once
// Skipping ordinary bytes eight at a time: files of hundreds of megabytes
// pass through the text and cipher text scans.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VARTO_X86_WIDE 1
#endif

namespace varto::crypt {

#ifdef VARTO_X86_WIDE
// Whether the 32-byte scans of __attribute__((target("avx2"))) may run.
inline bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

// The first byte from `at` whose value is at most `limit` (below 128), or
// `end`; bytes of 128 and above count as above it.
inline const char* SkipBytesAbove(const char* at, const char* end, char limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below = kOnes * static_cast<std::uint64_t>(limit + 1);
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    // Sets a byte's high bit when that byte is below `limit + 1`.
    if (((word - below) & ~word & kHighs) != 0) break;
    at += 8;
  }
  while (at < end && (static_cast<unsigned char>(*at) > static_cast<unsigned char>(limit))) ++at;
  return at;
}

}  // namespace varto::crypt
