// getlines: the simplest CR LF counter. Whole aligned 16-byte blocks from start, no head and no
// tail, so the last block reaches past the data and counts what it finds there.
#include <emmintrin.h>

#include "counters/counters.h"
#include "counters/mask_walk.h"

namespace {

// A block is what the read allowance counts in: one aligned 16-byte load.
static_assert(reads::kGetlinesBlockBytes == sizeof(__m128i), "a block is the load of LfMask");

// The LF bytes of the aligned 16-byte block at p: bit i is set when p[i] is LF.
inline uint32_t LfMask(const uint8_t* p, __m128i lf) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), lf)));
}

// Counts the CR LF pairs whose LF is a set bit of mask, bit i standing for the byte at p + i; the
// word before bit 0 starts in the previous block, or at the byte before start.
inline void CountPairs(uint32_t mask, const uint8_t* p, uint32_t& count) {
  while (mask != 0) {
    const uintptr_t bit = LowestMaskBit(mask);  // lowest LF first
    mask &= mask - 1;
    count += IsCrLf(p + bit - 1);
  }
}

// One pass of two blocks, the K-th of a loop pass at q: p = q + 32 K. Its blocks are loaded, each
// only when its start is not past end, before the pending pass (at p - 32, its mask in `mask`) is
// walked; `mask` becomes the new pass's. True when p is past the end, so that the pending pass,
// still unwalked, is the last. Every address is the loop's one pointer plus a constant, so the
// 32-bit build, short of registers, keeps no pointer per pass.
template <int K>
inline bool Pass(const uint8_t* q, const uint8_t* end, __m128i lf, uint32_t& mask,
                 uint32_t& count) {
  const uint8_t* const p = q + 32 * K;
  if (p > end) return true;
  uint32_t next = LfMask(p, lf);
  if (p + 16 <= end) next |= LfMask(p + 16, lf) << 16;  // else the pass is its first block alone
  CountPairs(mask, p - 32, count);
  mask = next;
  return false;
}

}  // namespace

// Aligned so that its loops lie the same way in every build: the timing then does not move with
// the code linked before it.
__attribute__((aligned(64))) uint32_t getlines(const uint8_t* start, uint32_t length) {
  const uint8_t* const end = start + length;
  const __m128i lf = _mm_set1_epi8('\n');
  uint32_t count = 0;
  // Two blocks per pass, each behind its own test of its start against end, so the count is that
  // of one block per pass; the block that holds end is always scanned whole, which is the read
  // past the data. Three things make the loop fast without changing what it reads or counts. The
  // masks of a pass's two blocks are joined, the second in the high half, and walked as one: a
  // pass costs one test for "no LF" and one walk. The next pass's masks are made before this
  // pass's bits are walked, so they never wait on the walk's branches. And four passes are
  // written out per loop: each walk has branches of its own, which on text of random line
  // lengths the processor predicts far better than one walk's branches shared by every pass.
  const uint8_t* p = start;  // start <= end: the first block is always scanned
  uint32_t mask = LfMask(p, lf);
  if (p + 16 <= end) mask |= LfMask(p + 16, lf) << 16;  // the pass at p
  for (const uint8_t* q = p + 32;; q += 128) {
    if (Pass<0>(q, end, lf, mask, count)) {
      p = q;
      break;
    }
    if (Pass<1>(q, end, lf, mask, count)) {
      p = q + 32;
      break;
    }
    if (Pass<2>(q, end, lf, mask, count)) {
      p = q + 64;
      break;
    }
    if (Pass<3>(q, end, lf, mask, count)) {
      p = q + 96;
      break;
    }
  }
  CountPairs(mask, p - 32, count);  // the last pass
  return count;
}
