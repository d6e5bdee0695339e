// What the CR LF counters share when they walk a compare mask: a bit scan forward written out so
// that it is one instruction yielding a pointer-sized index, and the CR LF test as one word.
#pragma once

#include <cstdint>
#include <cstring>

// The index of the lowest set bit of mask, which must not be 0. The compiler's own bit scan
// comes with a zeroing instruction before it and a sign extension after it; in the walks that
// is two of about ten instructions per line end.
inline uintptr_t LowestSetBit(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("bsf %0, %0" : "+r"(bit) : : "cc");  // source and result in one register: no false input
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
