// A small deterministic generator (xorshift32): the same numbers from the same seed on every run,
// build and system, for the built-in sample and the sweep's texts and orders.
#pragma once

#include <cstdint>

struct XorShift32 {
  uint32_t state;  // any value but 0
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // A number below n (n > 0); the slight bias of the remainder does not matter for text shapes.
  uint32_t Below(uint32_t n) { return Next() % n; }
};
