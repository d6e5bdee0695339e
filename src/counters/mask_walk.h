// What the CR LF counters share when they walk a compare mask: a bit scan forward that runs as
// TZCNT where it can and yields a pointer-sized index, and the CR LF test as one word.
#pragma once

#include <cstdint>
#include <cstring>

// The index of the lowest set bit of mask, which must not be 0. Written as `rep bsf`: for a
// non-zero mask it gives BSF's result, and where BMI1 exists it runs as TZCNT; older processors
// ignore the prefix and run BSF. The two differ in cost, not in result: AMD cores run BSF, which
// keeps its destination when the source is 0, as several micro-ops, 3 cycles of latency and one
// issued every 3 cycles; TZCNT is a plain integer op, 2 cycles of latency and two per cycle. In a
// walk the scan sits on the path from the mask to the load that tests the pair, once per line end,
// so both figures count. The compiler's own scan (__builtin_ctz) is TZCNT too, but with a zeroing
// instruction before it and a sign extension after it.
#if defined(__x86_64__)
// The 64-bit form scans into a register of its own. A walk still needs the mask after the scan,
// for its `mask &= mask - 1`, so an in-place scan made the compiler copy the mask first: mov, lea,
// tzcnt, test, count, and, jne per line end became lea, tzcnt, test, count, and, jne, one
// micro-op fewer in each of the three walks (Zen 3 eliminates such a mov at rename, but it still
// takes a slot to dispatch and one to retire). Timed on Zen 3 with linebench's rounds against the
// in-place form (9 pinned processes per build and 999000-byte CR LF text, median kilocycles), it
// took getlinesQX 0.94x on fixed and 0.95x on random line lengths, getlines 0.92x and 0.96x,
// CompteurLignes 0.94x and 0.97x. Where the scan runs as BSF, or as TZCNT on the Intel cores that
// wait on its destination (before Skylake), the register's old value is a false input that the
// in-place form did not have; those cores were not timed.
inline uintptr_t LowestSetBit(uint32_t mask) {
  uintptr_t bit;
  // %k0 is the 32-bit register: writing it clears the upper half, so no extension follows.
  __asm__("rep bsf %1, %k0" : "=r"(bit) : "r"(mask) : "cc");
  return bit;
}
#else
// The 32-bit form scans in place, source and result in one register. The register-apart scan was
// timed there only together with CompteurLignes's neg/sbb count, and the pair was slower on
// fixed-length text under Wine (1.03x to 1.08x), so this build keeps the form it was tuned with.
inline uintptr_t LowestSetBit(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("rep bsf %0, %0" : "+r"(bit) : : "cc");  // TZCNT's encoding: F3 prefix on BSF
  return bit;
}
#endif

// CR LF as one little-endian 16-bit word: CR (0x0D) first in memory, LF (0x0A) second.
constexpr uint16_t kCrLf = 0x0A0D;

// 1 when the two bytes at `at` are CR LF, tested as one unaligned word. getlines and
// CompteurLignes add it, and getlinesQX its test of the byte before an LF, as the compiler writes
// it: cmp with memory, sete, movzx, add. A movzx, xor, neg, sbb form (the same four micro-ops on
// Zen 3, with no byte register) timed slower there in all three walks, 1.03x to 1.10x beside the
// register-apart scan, so none keeps it.
inline uint32_t IsCrLf(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word == kCrLf ? 1u : 0u;
}
