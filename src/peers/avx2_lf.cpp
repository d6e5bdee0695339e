// LF bytes with AVX2, 32 bytes per compare, called only when the processor and operating system
// report AVX2 (PeerRunsHere). The unit is compiled for the baseline like the rest of the program
// and only the function below is built for AVX2, by its target attribute: an inline function or
// template from a header instantiated here stays baseline code, so whichever copy the linker keeps
// is safe for the SSE2-only rest of the program.
#include <immintrin.h>

#include "peers/peers.h"

__attribute__((target("avx2"))) uint32_t Avx2Lf(const uint8_t* start, uint32_t length) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  const uint8_t* p = start;
  const uint8_t* const end = start + length;
  __m256i sums = zero;  // four 64-bit totals
  while (end - p >= 64) {
    // Each byte lane of the two counters gains at most 1 per pass, so at most 255 passes before
    // they are folded into the 64-bit totals.
    ptrdiff_t passes = (end - p) / 64;
    if (passes > 255) passes = 255;
    __m256i c0 = zero, c1 = zero;
    for (; passes > 0; --passes, p += 64) {
      // A matching byte compares to 0xFF, which is -1: subtracting it adds 1 to that lane.
      c0 = _mm256_sub_epi8(c0, _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)p), lf));
      c1 = _mm256_sub_epi8(c1, _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + 32)), lf));
    }
    // The sum of absolute differences against zero adds each group of 8 byte lanes into 64 bits.
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(c0, zero));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(c1, zero));
  }
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  uint32_t count =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
  for (; p != end; ++p) count += *p == '\n';  // the last 0 to 63 bytes
  return count;
}
