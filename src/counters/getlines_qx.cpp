// getlinesQX: scans an unaligned head byte by byte, then 32-byte aligned blocks for LF, then a
// byte-wise tail; each LF found counts when the byte before it is CR.
#include <emmintrin.h>

#include "counters/counters.h"
#include "counters/mask_walk.h"

namespace {

// One LF whose predecessor is CR counts; used by the head and the tail.
inline uint32_t CrBefore(const uint8_t* lf) {
  return lf[-1] == '\r' ? 1u : 0u;
}

// A block is what the read allowance counts in: the two 16-byte loads of LfMask, one mask bit each.
constexpr uint32_t kBlockBytes = reads::kQxBlockBytes;
static_assert(kBlockBytes == 2 * sizeof(__m128i), "a block is the two loads of LfMask");

// The LF bytes of the aligned 32-byte block at p: bit i is set when p[i] is LF.
inline uint32_t LfMask(const uint8_t* p, __m128i lf) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16;
}

// Makes the compiler build a mask that nothing counts: the block that holds the end is loaded as
// the block step loads every block, and without this the compiler would drop the loads whose mask
// the tail leaves unused. The empty asm emits no instruction.
inline void KeepLoaded(uint32_t mask) {
  __asm__ volatile("" : : "r"(mask));
}

// Counts the LF bits of one block whose preceding byte is CR; before[i] precedes bit i (for bit 0,
// the previous block's last byte, or the head's, or the byte before start).
inline void CountBlock(uint32_t mask, const uint8_t* before, uint32_t& count) {
  while (mask != 0) {
    const uintptr_t bit = LowestMaskBit(mask);  // lowest LF first
    mask &= mask - 1;
    count += before[bit] == '\r';
  }
}

}  // namespace

// Loops inside it unaligned where the compiler is GCC (clang has no such attribute): aligning each
// walk puts padding before it, one more instruction for every block with an LF.
#if defined(__GNUC__) && !defined(__clang__)
#define QX_LOOPS_UNALIGNED optimize("align-loops=1")
#else
#define QX_LOOPS_UNALIGNED
#endif

// Aligned so that its loops lie the same way in every build: the timing then does not move with
// the code linked before it.
__attribute__((aligned(64), QX_LOOPS_UNALIGNED)) uint32_t getlinesQX(const uint8_t* start,
                                                                     uint32_t length) {
  const uint8_t* const end = start + length;
  uint32_t count = 0;

  // Head: up to the first multiple of 16, or the end of the data if that comes first.
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  const uint32_t toBoundary = misalignment == 0 ? 0 : 16 - misalignment;
  const uint32_t headLength = toBoundary < length ? toBoundary : length;
  for (const uint8_t* p = start; p < start + headLength; ++p) {
    if (*p == '\n') count += CrBefore(p);
  }

  // Blocks: each block step loads a block, steps 32 on and tests the end; the block that holds
  // the end (the first block when the data ends in the head) is loaded like the others, then left
  // uncounted for the tail, so that is where the reads past the data end. The blocks that end
  // strictly before the end are counted first, four per pass with no test of the end between them
  // (their number is one shift): the loop then costs three instructions per four blocks instead of
  // about fifteen. A block costs its two loads, compares and masks, one join, one test for "no LF"
  // and its walk. Written out four at a time, a block with one LF, the common case, runs straight
  // through without a taken branch, which costs this loop more than its instructions do. Each
  // mask is made just before its walk: making the next one first (so that it would not wait on
  // the walk's branches) timed no faster on x86-64 and 1.15x to 1.2x slower in the 32-bit build,
  // short of registers.
  const __m128i lf = _mm_set1_epi8('\n');
  const uint8_t* p = start + toBoundary;  // the first multiple of 16 at or after start
  const uint32_t span = end > p ? static_cast<uint32_t>(end - p) : 0;
  const uint32_t blocks = span == 0 ? 0 : (span - 1) / kBlockBytes;  // those ending before end
  const uint8_t* const fourBlocksEnd = p + (blocks & ~3u) * size_t{kBlockBytes};
  for (; p != fourBlocksEnd; p += 4 * kBlockBytes) {
    CountBlock(LfMask(p, lf), p - 1, count);
    CountBlock(LfMask(p + kBlockBytes, lf), p + kBlockBytes - 1, count);
    CountBlock(LfMask(p + 2 * kBlockBytes, lf), p + 2 * kBlockBytes - 1, count);
    CountBlock(LfMask(p + 3 * kBlockBytes, lf), p + 3 * kBlockBytes - 1, count);
  }
  // The block step for the rest: up to three more blocks to count, then the one that holds the
  // end, whose step finds the end (unsigned, as pointers compare).
  for (;;) {
    const uint32_t mask = LfMask(p, lf);
    p += kBlockBytes;
    if (p >= end) {
      KeepLoaded(mask);
      break;
    }
    CountBlock(mask, p - kBlockBytes - 1, count);
  }
  p -= kBlockBytes;

  // Tail: the block that holds the end, from its first byte to the end (1 to 32 bytes once the
  // data reaches past the head; none when the head used it all up, p then past the end).
  for (const uint8_t* q = p; q < end; ++q) {
    if (*q == '\n') count += CrBefore(q);
  }
  return count;
}
