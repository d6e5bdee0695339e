// getlinesQX: scans an unaligned head byte by byte, then 32-byte aligned blocks for LF, then a
// byte-wise tail; each LF found counts when the byte before it is CR.
#include <emmintrin.h>

#include "counters/counters.h"

namespace {

// One LF whose predecessor is CR counts; used by the head and the tail.
inline uint32_t CrBefore(const uint8_t* lf) {
  return lf[-1] == '\r' ? 1u : 0u;
}

}  // namespace

uint32_t getlinesQX(const uint8_t* start, uint32_t length) {
  const uint8_t* const end = start + length;
  uint32_t count = 0;

  // Head: up to the first multiple of 16, or the end of the data if that comes first.
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  uint32_t headLength = misalignment == 0 ? 0 : 16 - misalignment;
  if (headLength > length) headLength = length;
  for (const uint8_t* p = start; p < start + headLength; ++p) {
    if (*p == '\n') count += CrBefore(p);
  }

  // Blocks. The block at p is loaded before it is known to end inside the data; when it does not,
  // it is left to the tail. This read reaches at most to the end of the 32-byte block holding the
  // end, which the caller has made readable.
  const __m128i lf = _mm_set1_epi8('\n');
  const uint8_t* p = start + (misalignment == 0 ? 0 : 16 - misalignment);
  for (;;) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16));
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
                    static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16;
    p += 32;
    if (p >= end) break;
    while (mask != 0) {
      const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(mask));  // lowest LF first
      mask &= mask - 1;
      count += p[static_cast<int>(bit) - 33] == '\r';  // for bit 0: the previous block's last byte
    }
  }

  // Tail: the last loaded block, from its first byte to the end (1 to 32 bytes once the data
  // reaches past the head; none when the head used it all up).
  for (const uint8_t* q = p - 32; q < end; ++q) {
    if (*q == '\n') count += CrBefore(q);
  }
  return count;
}
