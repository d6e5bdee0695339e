// CompteurLignes: looks for CR, not LF, and tests the byte after it. A byte-wise head up to the
// first multiple of 16 (which stops at a zero byte), 32-byte aligned blocks, a byte-wise tail.
#include <emmintrin.h>

#include "counters/counters.h"
#include "counters/mask_walk.h"

namespace {

// The CR bytes of the aligned 32-byte block at p: bit i is set when p[i] is CR.
inline uint32_t CrMask(const uint8_t* p, __m128i cr) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr))) << 16;
}

// Counts the CR bits of the block at p that an LF follows, with the scan all three walks share
// (mask_walk.h): register-apart on x86-64, in place in the 32-bit build. The previous,
// register-apart scan without its zeroing had timed faster in both builds on Zen 3 than the
// in-place one (0.93x to 0.97x); with the zeroing, on Zen 5 under Wine, the in-place scan took this
// walk 0.91x to 0.93x of that one over 16 processes, as it has no pointer to move out of the way.
inline void CountBlock(const uint8_t* p, __m128i cr, uint32_t& count) {
  uint32_t mask = CrMask(p, cr);
  while (mask != 0) {
    const uintptr_t bit = LowestMaskBit(mask);  // lowest CR first
    mask &= mask - 1;
    count += IsCrLf(p + bit);  // bit 31 reads the next block's first byte, or one past the end
  }
}

}  // namespace

// Aligned so that its loops lie the same way in every build: the timing then does not move with
// the code linked before it.
__attribute__((aligned(64))) uint32_t CompteurLignes(const uint8_t* start, uint32_t length) {
  const uint8_t* const end = start + length;
  const uint8_t* p = start;
  uint32_t count = 0;

  // Head: a zero byte here ends the count, and only here.
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  if (misalignment != 0) {
    uint32_t head = 16 - misalignment;
    if (head > length) head = length;
    for (const uint8_t* const headEnd = start + head; p < headEnd; ++p) {
      if (*p == 0) return count;
      count += IsCrLf(p);  // the word at end - 1 reads the byte just past the data
    }
  }

  const uint32_t remaining = static_cast<uint32_t>(end - p);
  if (remaining == 0) return count;
  uint32_t rest = remaining;
  if (remaining >= 32) {
    const uint32_t blocks = remaining / 32;  // the one division; rest is what the blocks leave
    rest = remaining % 32;
    const __m128i cr = _mm_set1_epi8('\r');
    // p is a multiple of 16 here: the head ended on one, and blocks step by 32. Four blocks are
    // written out per pass: a block with one CR, the common case, then runs straight through
    // without a taken branch, which costs this loop more than its instructions do.
    const uint8_t* const fourBlocksEnd = p + (blocks & ~3u) * size_t{32};
    for (; p != fourBlocksEnd; p += 128) {
      CountBlock(p, cr, count);
      CountBlock(p + 32, cr, count);
      CountBlock(p + 64, cr, count);
      CountBlock(p + 96, cr, count);
    }
    for (uint32_t left = blocks & 3; left != 0; --left, p += 32) CountBlock(p, cr, count);
  }

  for (; rest != 0; --rest, ++p) count += IsCrLf(p);  // tail
  return count;
}
