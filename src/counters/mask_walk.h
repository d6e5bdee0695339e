// What the CR LF counters share when they walk a compare mask: two forms of a bit scan forward
// that runs as TZCNT where it can and yields a pointer-sized index, the one getlines and getlinesQX
// walk with, and the CR LF test as one word.
#pragma once

#include <cstdint>
#include <cstring>

// Two bit scans forward, each the index of the lowest set bit of a mask that must not be 0. Both
// are written as `rep bsf`: for a non-zero mask it gives BSF's result, and where BMI1 exists it
// runs as TZCNT; older processors ignore the prefix and run BSF. The two differ in cost, not in
// result: AMD cores run BSF, which keeps its destination when the source is 0, as several
// micro-ops, 3 cycles of latency and one issued every 3 cycles; TZCNT is a plain integer op, 2
// cycles of latency and two per cycle. In a walk the scan sits on the path from the mask to the
// load that tests the pair, once per line end, so both figures count. The compiler's own scan
// (__builtin_ctz) is TZCNT too, but with a zeroing instruction before it and a sign extension
// after it. The scans differ in where the result goes, and which is faster depends on the walk
// and the build, so each walk names the one it was timed fastest with.

// The lowest set bit of a non-zero mask, scanned in place: source and result share one
// pointer-sized register, so where the scan waits on its destination (BSF; TZCNT on Intel cores
// before Skylake) that input is the mask itself. A walk still needs the mask after the scan, for
// its `mask &= mask - 1`, so the compiler copies it first: one mov per line end (Zen 3 eliminates
// it at rename, but it still takes a slot to dispatch and one to retire).
inline uintptr_t LowestSetBitInPlace(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("rep bsf %0, %0" : "+r"(bit) : : "cc");  // TZCNT's encoding: F3 prefix on BSF
  return bit;
}

// The lowest set bit of a non-zero mask, scanned into a register of its own: no copy of the mask,
// one micro-op fewer per line end than the in-place scan (in the 64-bit walks: mov, lea, tzcnt,
// test, count, and, jne become lea, tzcnt, test, count, and, jne). The destination's old value is
// a false input where the scan waits on it (BSF; TZCNT before Skylake): those were not timed.
inline uintptr_t LowestSetBitApart(uint32_t mask) {
  uintptr_t bit;
  // %k0 names the 32-bit register, whose write clears the upper half on x86-64: no extension.
  __asm__("rep bsf %1, %k0" : "=r"(bit) : "r"(mask) : "cc");
  return bit;
}

// The scan of the LF walks, getlines and getlinesQX. Timed with linebench's rounds on Zen 3 (pinned
// processes of the two builds alternating, 999000-byte CR LF texts, median kilocycles): on x86-64
// the register-apart scan took getlinesQX 0.94x on fixed and 0.95x on random line lengths, getlines
// 0.92x and 0.96x, over 9 processes each; in the 32-bit build under Wine it took them 1.03x to
// 1.09x over 7 processes each, so that build keeps the in-place scan for them. In the 32-bit walks
// the apart scan saves no micro-op per line end: the in-place form's sete writes a register whose
// upper bits stay zero and needs no movzx, the apart form's does.
inline uintptr_t LowestLfBit(uint32_t mask) {
#if defined(__x86_64__)
  return LowestSetBitApart(mask);
#else
  return LowestSetBitInPlace(mask);
#endif
}

// CR LF as one little-endian 16-bit word: CR (0x0D) first in memory, LF (0x0A) second.
constexpr uint16_t kCrLf = 0x0A0D;

// 1 when the two bytes at `at` are CR LF, tested as one unaligned word. getlines and
// CompteurLignes add it, and getlinesQX its test of the byte before an LF, as the compiler writes
// it: cmp with memory, sete (movzx), add. A movzx, xor, neg, sbb form (four micro-ops on Zen 3, as
// many as the compiler's, with no byte register) timed 1.03x to 1.10x slower there in all three
// 64-bit walks beside the register-apart scan, so none keeps it.
inline uint32_t IsCrLf(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word == kCrLf ? 1u : 0u;
}
