// CR LF pairs with SSE2 and no walk: each 16-byte step compares a load with CR and the load one
// byte further on with LF, and the pairs are the lanes where both hold, added up in byte lanes.
// Its time against the CR LF walks tells the walk's cost from the cost of the rule itself.
#include <emmintrin.h>

#include "peers/peers.h"

namespace {

// Four blocks per pass, and a lane gains at most one per block: 63 passes, 252 blocks, before the
// byte lanes must be folded into the 64-bit totals.
constexpr uint32_t kBlocksPerPass = 4;
constexpr uint32_t kBlocksPerFold = 63 * kBlocksPerPass;
static_assert(kBlocksPerFold <= 255, "a byte lane would overflow before the fold");

// 16 zero bytes, then 16 bytes of 0xFF: the 16 bytes at kLastLanes + r select lanes 16 - r to 15.
alignas(16) const uint8_t kLastLanes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The pairs whose CR is one of the 16 bytes at p, as 0xFF in that lane: the CR mask of those
// bytes and the LF mask of the 16 bytes one further on. The LF mask moved one byte back, with the
// next block's first LF carried into lane 15, is what the second load gives directly: the shift
// and the carry across blocks are in the address, which costs no instruction.
inline __m128i PairsAt(const uint8_t* p) {
  const __m128i crs =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('\r'));
  const __m128i lfs =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), _mm_set1_epi8('\n'));
  return _mm_and_si128(crs, lfs);
}

}  // namespace

uint32_t CrLfPairsSse2(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  if (length < 17) {
    // Under one block and its next byte: byte by byte, the pair test as arithmetic, not a branch.
    for (uint32_t i = 1; i < length; ++i) count += (start[i - 1] == '\r') & (start[i] == '\n');
    return count;
  }
  // The CRs that can start a pair are at 0 to length - 2: whole blocks of them at start + 16k, with
  // their LF bytes at start + 16k + 1, while both loads stay inside the data.
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = start;
  uint32_t blocks = (length - 1) / 16;
  __m128i totals = zero;  // two 64-bit totals
  while (blocks > 0) {
    uint32_t run = blocks < kBlocksPerFold ? blocks : kBlocksPerFold;
    blocks -= run;
    // A pair is 0xFF, that is -1: subtracting it adds one to its lane.
    __m128i lanes = zero;
    for (; run >= kBlocksPerPass; run -= kBlocksPerPass, p += 16 * kBlocksPerPass) {
      const __m128i two = _mm_add_epi8(PairsAt(p), PairsAt(p + 16));
      lanes =
          _mm_sub_epi8(lanes, _mm_add_epi8(two, _mm_add_epi8(PairsAt(p + 32), PairsAt(p + 48))));
    }
    for (; run > 0; --run, p += 16) lanes = _mm_sub_epi8(lanes, PairsAt(p));
    // The sum of absolute differences against zero adds each half's eight lanes into 64 bits.
    totals = _mm_add_epi64(totals, _mm_sad_epu8(lanes, zero));
  }
  if (const uint32_t rest = (length - 1) % 16; rest != 0) {
    // The last 1 to 15 CRs by one more step at the 16 CR bytes that end at length - 2, which
    // overlaps the last block: only its last `rest` lanes are new.
    const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastLanes + rest));
    const __m128i pairs = _mm_and_si128(PairsAt(start + length - 17), fresh);
    totals = _mm_add_epi64(totals, _mm_sad_epu8(_mm_sub_epi8(zero, pairs), zero));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(totals)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(totals, totals)));
}
