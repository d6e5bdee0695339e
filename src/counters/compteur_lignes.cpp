// CompteurLignes: looks for CR, not LF, and tests the byte after it. A byte-wise head up to the
// first multiple of 16 (which stops at a zero byte), 32-byte aligned blocks, a byte-wise tail.
#include <emmintrin.h>

#include "counters/counters.h"
#include "counters/mask_walk.h"

namespace {

// The lowest set bit of a non-zero mask, as LowestSetBit (mask_walk.h) computes it (`rep bsf`, run
// as TZCNT where BMI1 exists), but into a register of its own. LowestSetBit scans in place, and the
// walk still needs the mask for its `mask & (mask - 1)`, so the compiler copied the mask first: one
// more micro-op per line end. %k0 writes the 32-bit register, which clears the upper half in the
// 64-bit build: the index is pointer-sized without an extension.
inline uintptr_t LowestSetBitApart(uint32_t mask) {
  uintptr_t bit;
  __asm__("rep bsf %1, %k0" : "=r"(bit) : "r"(mask) : "cc");
  return bit;
}

// count += 1 when the word at `at` is CR LF (kCrLf), without a byte register. The compiler writes
// `count += IsCrLf(at)` as cmp with memory, sete, movzx, add; the sete needs one of the four byte
// registers, and in the 32-bit walk (block pointer, mask, mask - 1, index, count) that left none
// free: it moved the block pointer out and back around every walk, two more micro-ops per block
// with a CR. Here movzx loads the pair, xor leaves 0 only for CR LF, neg sets the carry for
// every other value, and sbb adds 1 minus that carry: four single-micro-op instructions, the same
// count, in the index's own register. The sbb makes count a carry chain of 1 cycle per line end,
// as the add was.
inline void AddIfCrLf(uint32_t& count, const uint8_t* at) {
  uint32_t word;
  __asm__(
      "movzwl %[pair], %[word]\n\t"
      "xorl %[crlf], %[word]\n\t"  // 0 for CR LF only
      "negl %[word]\n\t"           // carry = (word != 0)
      "sbbl $-1, %[count]"         // count += 1 - carry
      : [count] "+r"(count), [word] "=r"(word)
      : [pair] "m"(*reinterpret_cast<const uint8_t(*)[2]>(at)), [crlf] "i"(uint32_t{kCrLf})
      : "cc");
}

// The CR bytes of the aligned 32-byte block at p: bit i is set when p[i] is CR.
inline uint32_t CrMask(const uint8_t* p, __m128i cr) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr))) << 16;
}

// Counts the CR bits of the block at p that an LF follows.
inline void CountBlock(const uint8_t* p, __m128i cr, uint32_t& count) {
  uint32_t mask = CrMask(p, cr);
  while (mask != 0) {
    const uintptr_t bit = LowestSetBitApart(mask);  // lowest CR first
    mask &= mask - 1;
    AddIfCrLf(count, p + bit);  // bit 31 reads the next block's first byte, or one past the end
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
