// LF bytes with AVX-512BW, 64 bytes per compare, called only when the processor reports AVX-512BW
// and the operating system saves the ZMM and opmask registers (PeerRunsHere). The unit is compiled
// for the baseline like the rest of the program and only the function below is built for
// AVX-512BW, by its target attribute: an inline function or template from a header instantiated
// here stays baseline code, so whichever copy the linker keeps is safe for the SSE2-only rest.
#include <immintrin.h>

#include "peers/peers.h"

__attribute__((target("avx512bw"))) uint32_t Avx512BwLf(const uint8_t* start, uint32_t length) {
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi8(1);
  const uint8_t* p = start;
  const uint8_t* const end = start + length;
  __m512i sums = zero;  // eight 64-bit totals
  while (end - p >= 128) {
    // Each byte lane of the two counters gains at most 1 per pass: fold before 255 passes.
    ptrdiff_t passes = (end - p) / 128;
    if (passes > 255) passes = 255;
    __m512i c0 = zero, c1 = zero;
    for (; passes > 0; --passes, p += 128) {
      // Add 1 to the lanes whose byte is LF: a masked add, the compare's mask picks the lanes.
      c0 = _mm512_mask_add_epi8(c0, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), lf), c0, one);
      c1 =
          _mm512_mask_add_epi8(c1, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 64), lf), c1, one);
    }
    sums = _mm512_add_epi64(sums, _mm512_sad_epu8(c0, zero));
    sums = _mm512_add_epi64(sums, _mm512_sad_epu8(c1, zero));
  }
  // The last 0 to 127 bytes: whole or partial 64-byte blocks by a masked load, which reads only
  // the lanes its mask selects, so nothing past the end is touched. The other lanes load as zero,
  // which is not LF.
  __m512i c = zero;
  while (p != end) {
    const ptrdiff_t left = end - p;
    const __mmask64 lanes = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __m512i bytes = _mm512_maskz_loadu_epi8(lanes, p);
    c = _mm512_mask_add_epi8(c, _mm512_cmpeq_epi8_mask(bytes, lf), c, one);
    p += left >= 64 ? 64 : left;
  }
  sums = _mm512_add_epi64(sums, _mm512_sad_epu8(c, zero));
  // Through memory rather than the header's reduction, whose GCC 12 version trips
  // -Wuninitialized; this runs once per call.
  uint64_t lanes[8];
  _mm512_storeu_si512(lanes, sums);
  uint64_t count = 0;
  for (int i = 0; i < 8; ++i) count += lanes[i];
  return static_cast<uint32_t>(count);
}
