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
// walk the scan sits on the path from the mask to the load that
// tests the pair, once per line end, so both figures count. The compiler's own scan
// (__builtin_ctz) is TZCNT too, but with a zeroing instruction before it and a sign extension
// after it; this form keeps source and result in one pointer-sized register, with no false input.
inline uintptr_t LowestSetBit(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("rep bsf %0, %0" : "+r"(bit) : : "cc");  // TZCNT's encoding: F3 prefix on BSF
  return bit;
}

// CR LF as one little-endian 16-bit word: CR (0x0D) first in memory, LF (0x0A) second.
constexpr uint16_t kCrLf = 0x0A0D;

// 1 when the two bytes at `at` are CR LF, tested as one unaligned word.
inline uint32_t IsCrLf(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word == kCrLf ? 1u : 0u;
}
