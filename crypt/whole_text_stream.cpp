#include "crypt/whole_text_stream.hpp"

#include <cstdint>

#include "crypt/byte_scan.hpp"

#ifdef VARTO_X86_WIDE
#include <immintrin.h>
#endif

namespace varto::crypt {
namespace {

#ifdef VARTO_X86_WIDE
// Skips blocks of 32 bytes that the rule leaves as they are: no NUL, and
// every CR right before a LF and every LF right after a CR, the pair within
// the block. The first block that may need a change is left to the caller.
__attribute__((target("avx2"))) const char* SkipUnchangedBlocks(const char* at, const char* end) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  for (; end - at >= 32; at += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const auto crs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, cr)));
    const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)));
    const int nuls = _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, nul));
    if (nuls != 0 || (crs >> 31) != 0 || (crs << 1) != lfs) break;
  }
  return at;
}
#endif

// The first byte from `at` that the rule changes: a NUL, a lone CR or LF, or
// a CR that ends the bytes; `end` when there is none. Runs of ordinary bytes
// and CR LF pairs, what texts are mostly made of, are skipped whole.
const char* NextChange(const char* at, const char* end) {
#ifdef VARTO_X86_WIDE
  const bool wide = ProcessorHasAvx2();
#endif
  while (at < end) {
#ifdef VARTO_X86_WIDE
    if (wide) at = SkipUnchangedBlocks(at, end);
#endif
    at = SkipBytesAbove(at, end, '\r');
    if (at == end) break;
    const char c = *at;
    if (c > '\r' || (c != '\r' && c != '\n' && c != '\0')) {
      ++at;
    } else if (c == '\r' && at + 1 < end && at[1] == '\n') {
      at += 2;
    } else {
      return at;
    }
  }
  return end;
}

bool EndsLine(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void WholeTextStream::Update(std::string_view bytes, std::string& out) {
  if (ended_ || bytes.empty()) return;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  if (afterCr_ && *at == '\n') ++at;
  afterCr_ = false;
  while (at < end) {
    const char* const change = NextChange(at, end);
    out.append(at, change);
    at = change;
    if (at == end) break;
    if (*at == '\0') {
      ended_ = true;
      break;
    }
    out.append("\r\n");
    // A LF that opens the next piece belongs to this CR.
    afterCr_ = *at == '\r' && at + 1 == end;
    ++at;
  }
  if (at > begin) inLine_ = !EndsLine(at[-1]);
}

// Only the bytes from the first change on are copied, and texts mostly have
// none.
void WholeTextStream::UpdateInPlace(std::string& text, std::size_t from) {
  const char* const begin = text.data() + from;
  const char* const end = text.data() + text.size();
  if (begin == end) return;
  const char* kept = begin;
  if (!ended_ && !(afterCr_ && *begin == '\n')) kept = NextChange(begin, end);
  if (kept > begin) {
    afterCr_ = false;
    inLine_ = !EndsLine(kept[-1]);
  }
  if (kept == end) return;
  rest_.assign(kept, end);
  text.resize(static_cast<std::size_t>(kept - text.data()));
  Update(rest_, text);
}

void WholeTextStream::Finish(std::string& out) {
  if (inLine_) out.append("\r\n");
  inLine_ = false;
}

}  // namespace varto::crypt
