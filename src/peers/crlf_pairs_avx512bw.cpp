// CR LF pairs with AVX-512BW and no walk, 64 bytes per step, called only when the processor
// reports AVX-512BW and the operating system saves the ZMM and opmask registers (PeerRunsHere).
// Only the functions below are built for AVX-512BW, by their target attribute, as in
// avx512bw_lf.cpp.
#include <immintrin.h>

#include "peers/peers.h"

namespace {

// A lane gains at most one per block: fold the byte lanes into the 64-bit totals before 255.
constexpr uint32_t kBlocksPerFold = 255;

// The pairs whose CR is one of the 64 bytes at p, as a mask: the CR mask of the bytes at p and the
// LF mask of the bytes one further on, so the one-bit shift and its carry across blocks are in the
// address. Only the lanes of `lanes` are read (a masked load touches no other byte, so nothing
// past the end of the data); the others load as zero, neither CR nor LF.
__attribute__((target("avx512bw"))) inline __mmask64 PairsAt(const uint8_t* p, __mmask64 lanes) {
  return _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(lanes, p), _mm512_set1_epi8('\r')) &
         _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(lanes, p + 1), _mm512_set1_epi8('\n'));
}

}  // namespace

__attribute__((target("avx512bw"))) uint32_t CrLfPairsAvx512Bw(const uint8_t* start,
                                                               uint32_t length) {
  if (length < 2) return 0;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi8(1);
  const __mmask64 all = ~__mmask64{0};
  // The CRs that can start a pair are at 0 to length - 2: whole blocks of them at start + 64k,
  // with their LF bytes at start + 64k + 1, then the last 0 to 63 by masked loads.
  const uint8_t* p = start;
  uint32_t blocks = (length - 1) / 64;
  __m512i totals = zero;  // eight 64-bit totals
  while (blocks > 0) {
    uint32_t run = blocks < kBlocksPerFold ? blocks : kBlocksPerFold;
    blocks -= run;
    __m512i lanes = zero;
    // One more in each pair's lane.
    for (; run > 0; --run, p += 64)
      lanes = _mm512_mask_add_epi8(lanes, PairsAt(p, all), lanes, one);
    totals = _mm512_add_epi64(totals, _mm512_sad_epu8(lanes, zero));
  }
  if (const uint32_t rest = (length - 1) % 64; rest != 0) {
    const __mmask64 pairs = PairsAt(p, (__mmask64{1} << rest) - 1);
    totals = _mm512_add_epi64(totals, _mm512_sad_epu8(_mm512_maskz_mov_epi8(pairs, one), zero));
  }
  // Through memory rather than the header's reduction, whose GCC 12 version trips
  // -Wuninitialized; this runs once per call.
  uint64_t sums[8];
  _mm512_storeu_si512(sums, totals);
  uint64_t count = 0;
  for (int i = 0; i < 8; ++i) count += sums[i];
  return static_cast<uint32_t>(count);
}
