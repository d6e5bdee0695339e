// getlines: the simplest CR LF counter. Whole aligned 16-byte blocks from start, no head and no
// tail, so the last block reaches past the data and counts what it finds there.
#include <emmintrin.h>

#include <cstring>

#include "counters/counters.h"

namespace {

// CR LF as one little-endian 16-bit word: CR (0x0D) first in memory, LF (0x0A) second.
constexpr uint16_t kCrLf = 0x0A0D;

inline uint32_t IsCrLf(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word == kCrLf ? 1u : 0u;
}

// Counts the CR LF pairs whose LF is in the aligned block at p; the word before bit 0 starts in
// the previous block (or the byte before start).
inline uint32_t CountBlock(const uint8_t* p, __m128i lf) {
  uint32_t mask = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), lf)));
  uint32_t count = 0;
  while (mask != 0) {
    const int bit = __builtin_ctz(mask);  // lowest LF first
    mask &= mask - 1;
    count += IsCrLf(p + bit - 1);
  }
  return count;
}

}  // namespace

uint32_t getlines(const uint8_t* start, uint32_t length) {
  const uint8_t* const end = start + length;
  const __m128i lf = _mm_set1_epi8('\n');
  uint32_t count = 0;
  const uint8_t* p = start;
  // Two blocks per pass, each behind its own test, so the count is that of one block per pass.
  // The block that holds end is always scanned whole: that is the read past the data.
  for (;;) {
    if (p > end) break;
    count += CountBlock(p, lf);
    p += 16;
    if (p > end) break;
    count += CountBlock(p, lf);
    p += 16;
  }
  return count;
}
