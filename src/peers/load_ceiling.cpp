// The SSE2 load ceiling: the cost of bringing every 16 bytes of the sample into a register and no
// more. No counter that looks at every byte with 16-byte loads can beat it, so every other row is
// quoted as a multiple of it.
#include <emmintrin.h>

#include "peers/peers.h"

uint32_t LoadCeilingSse2(const uint8_t* start, uint32_t length) {
  const uint32_t blocks = length / 16;
  const __m128i* p = reinterpret_cast<const __m128i*>(start);
  // Four independent accumulators: each OR depends only on its own previous value, so the loads of
  // one pass issue together and the loop runs at the rate the memory delivers, not at the latency
  // of one long chain.
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
  uint32_t i = 0;
  for (; i + 8 <= blocks; i += 8) {
    a0 = _mm_or_si128(a0, _mm_loadu_si128(p + i));
    a1 = _mm_or_si128(a1, _mm_loadu_si128(p + i + 1));
    a2 = _mm_or_si128(a2, _mm_loadu_si128(p + i + 2));
    a3 = _mm_or_si128(a3, _mm_loadu_si128(p + i + 3));
    a0 = _mm_or_si128(a0, _mm_loadu_si128(p + i + 4));
    a1 = _mm_or_si128(a1, _mm_loadu_si128(p + i + 5));
    a2 = _mm_or_si128(a2, _mm_loadu_si128(p + i + 6));
    a3 = _mm_or_si128(a3, _mm_loadu_si128(p + i + 7));
  }
  for (; i < blocks; ++i) a0 = _mm_or_si128(a0, _mm_loadu_si128(p + i));
  // The result does not depend on the bytes, so the compiler could drop every load. Handing the
  // accumulators to an empty asm statement forces it to compute them, and so to load every block.
  __asm__ __volatile__("" : : "x"(a0), "x"(a1), "x"(a2), "x"(a3));
  return blocks;
}
