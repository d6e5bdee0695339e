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

// Counts the LF bits of one block whose preceding byte is CR; before[i] precedes bit i (for bit 0,
// the previous block's last byte, or the head's, or the byte before start).
inline void CountBlock(uint32_t mask, const uint8_t* before, uint32_t& count) {
  while (mask != 0) {
    const uintptr_t bit = LowestLfBit(mask);  // lowest LF first
    mask &= mask - 1;
    count += before[bit] == '\r';
  }
}

}  // namespace

// Aligned so that its loops lie the same way in every build: the timing then does not move with
// the code linked before it.
__attribute__((aligned(64))) uint32_t getlinesQX(const uint8_t* start, uint32_t length) {
  const uint8_t* const end = start + length;
  uint32_t count = 0;

  // Head: up to the first multiple of 16, or the end of the data if that comes first.
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  const uint32_t toBoundary = misalignment == 0 ? 0 : 16 - misalignment;
  const uint32_t headLength = toBoundary < length ? toBoundary : length;
  for (const uint8_t* p = start; p < start + headLength; ++p) {
    if (*p == '\n') count += CrBefore(p);
  }

  // Blocks. A block is loaded before it is known to end inside the data; when it does not, it is
  // left to the tail. This read reaches at most to the end of the 32-byte block holding the last
  // data byte, which the caller has made readable.
  // Two things make the loop fast without changing what it reads or counts. The next block's mask
  // is made before this block's bits are walked, so it never waits on the walk's branches. And
  // four blocks are written out per pass: a block with one LF, the common case, then runs
  // straight through without a taken branch, which costs this loop more than its instructions do.
  const __m128i lf = _mm_set1_epi8('\n');
  const uint8_t* p = start + toBoundary;
  uint32_t mask = LfMask(p, lf);  // the block at p
  uint32_t next;                  // the block after it
  for (;;) {
    p += kBlockBytes;
    if (p >= end) break;  // the block just loaded holds the end: the tail counts it
    next = LfMask(p, lf);
    CountBlock(mask, p - kBlockBytes - 1, count);
    p += kBlockBytes;
    if (p >= end) break;
    mask = LfMask(p, lf);
    CountBlock(next, p - kBlockBytes - 1, count);
    p += kBlockBytes;
    if (p >= end) break;
    next = LfMask(p, lf);
    CountBlock(mask, p - kBlockBytes - 1, count);
    p += kBlockBytes;
    if (p >= end) break;
    mask = LfMask(p, lf);
    CountBlock(next, p - kBlockBytes - 1, count);
  }

  // Tail: the last loaded block, from its first byte to the end (1 to 32 bytes once the data
  // reaches past the head; none when the head used it all up).
  for (const uint8_t* q = p - kBlockBytes; q < end; ++q) {
    if (*q == '\n') count += CrBefore(q);
  }
  return count;
}
