// CR LF pairs with AVX2 and no walk, 32 bytes per step, called only when the processor and the
// operating system enable AVX2 (PeerRunsHere). Only the functions below are built for AVX2, by
// their target attribute; the unit stays baseline code, as in avx2_lf.cpp.
#include <immintrin.h>

#include "peers/peers.h"

namespace {

// Two blocks per pass, and a lane gains at most one per block: 127 passes, 254 blocks, before the
// byte lanes must be folded into the 64-bit totals.
constexpr uint32_t kBlocksPerPass = 2;
constexpr uint32_t kBlocksPerFold = 127 * kBlocksPerPass;
static_assert(kBlocksPerFold <= 255, "a byte lane would overflow before the fold");

// 32 zero bytes, then 32 bytes of 0xFF: the 32 bytes at kLastLanes + r select lanes 32 - r to 31.
alignas(32) const uint8_t kLastLanes[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The pairs whose CR is one of the 32 bytes at p, as 0xFF in that lane: the CR mask of those bytes
// and the LF mask of the 32 bytes one further on, so the one-byte shift and its carry across the
// 16-byte halves and across blocks are in the address (AVX2 shifts bytes only within each half).
__attribute__((target("avx2"))) inline __m256i PairsAt(const uint8_t* p) {
  const __m256i crs = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                        _mm256_set1_epi8('\r'));
  const __m256i lfs = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)),
                                        _mm256_set1_epi8('\n'));
  return _mm256_and_si256(crs, lfs);
}

}  // namespace

__attribute__((target("avx2"))) uint32_t CrLfPairsAvx2(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  if (length < 33) {
    // Under one block and its next byte: byte by byte, the pair test as arithmetic, not a branch.
    for (uint32_t i = 1; i < length; ++i) count += (start[i - 1] == '\r') & (start[i] == '\n');
    return count;
  }
  // The CRs that can start a pair are at 0 to length - 2: whole blocks of them at start + 32k, with
  // their LF bytes at start + 32k + 1, while both loads stay inside the data.
  const __m256i zero = _mm256_setzero_si256();
  const uint8_t* p = start;
  uint32_t blocks = (length - 1) / 32;
  __m256i totals = zero;  // four 64-bit totals
  while (blocks > 0) {
    uint32_t run = blocks < kBlocksPerFold ? blocks : kBlocksPerFold;
    blocks -= run;
    // A pair is 0xFF, that is -1: subtracting it adds one to its lane.
    __m256i lanes = zero;
    for (; run >= kBlocksPerPass; run -= kBlocksPerPass, p += 32 * kBlocksPerPass) {
      lanes = _mm256_sub_epi8(lanes, _mm256_add_epi8(PairsAt(p), PairsAt(p + 32)));
    }
    if (run > 0) lanes = _mm256_sub_epi8(lanes, PairsAt(p)), p += 32;
    totals = _mm256_add_epi64(totals, _mm256_sad_epu8(lanes, zero));
  }
  if (const uint32_t rest = (length - 1) % 32; rest != 0) {
    // The last 1 to 31 CRs by one more step at the 32 CR bytes that end at length - 2, which
    // overlaps the last block: only its last `rest` lanes are new.
    const __m256i fresh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastLanes + rest));
    const __m256i pairs = _mm256_and_si256(PairsAt(start + length - 33), fresh);
    totals = _mm256_add_epi64(totals, _mm256_sad_epu8(_mm256_sub_epi8(zero, pairs), zero));
  }
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(totals), _mm256_extracti128_si256(totals, 1));
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
}
