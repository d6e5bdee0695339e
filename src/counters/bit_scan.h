// The bit scan forward that the CR LF counters walk their masks with, written out so that it is
// one instruction yielding a pointer-sized index.
#pragma once

#include <cstdint>

// The index of the lowest set bit of mask, which must not be 0. The compiler's own bit scan
// comes with a zeroing instruction before it and a sign extension after it; in the walks that
// is two of about ten instructions per line end.
inline uintptr_t LowestSetBit(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("bsf %0, %0" : "+r"(bit) : : "cc");  // source and result in one register: no false input
  return bit;
}
