// orenv_CountFileLines's block body, the one definition that the counter and its compute ceiling
// (peers/alu_ceiling.cpp) both expand: whatever the counter does to a 2048-byte block, the ceiling
// does too, so the ceiling stays the cost of the counter's own instructions by construction.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "counters/read_allowance.h"

// The block is always inlined: the body is meant to be written out in full inside each user's loop
// over blocks, and outside an unnamed namespace the compiler's size limits could otherwise keep its
// 128 loads out of line. A step is inlined into it as any small function is; forcing that too
// changes the order the compiler schedules the loads in.
namespace orenv {

constexpr uint32_t kBlockBytes = reads::kOrenvBlockBytes;  // what the read allowance is made of
constexpr uint32_t kStepBytes = 64;
// A lane gains at most one per 16 bytes of a block; it must not pass 255 before the block's sum.
static_assert(kBlockBytes / 16 <= 255, "a block this long overflows the byte lanes");

// One 64-byte step: four unaligned loads compared with LF. An equal byte is 0xFF, that is -1, so
// the sum of the four compares is -4 to 0 per lane, and subtracting it adds the LF count.
template <uint32_t Offset>
inline __m128i Step(const uint8_t* block, __m128i accumulator, __m128i lf) {
  const auto at = [block](uint32_t delta) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + Offset + delta));
  };
  const __m128i pair0 = _mm_add_epi8(_mm_cmpeq_epi8(at(0), lf), _mm_cmpeq_epi8(at(16), lf));
  const __m128i pair1 = _mm_add_epi8(_mm_cmpeq_epi8(at(32), lf), _mm_cmpeq_epi8(at(48), lf));
  return _mm_sub_epi8(accumulator, _mm_add_epi8(pair0, pair1));
}

// The 32 steps written out with fixed offsets 0 to 1984. A lane gains at most 4 per step, so after
// 32 steps it holds at most 128: it cannot overflow its byte.
template <size_t... Steps>
[[gnu::always_inline]] inline __m128i AllSteps(const uint8_t* block, __m128i lf,
                                               std::index_sequence<Steps...>) {
  __m128i accumulator = _mm_setzero_si128();
  ((accumulator = Step<Steps * kStepBytes>(block, accumulator, lf)), ...);
  return accumulator;
}

// The LF count of the 2048-byte block at `block` (any alignment), per byte lane: lane i holds the
// LF bytes among the block's bytes at 16k + i.
[[gnu::always_inline]] inline __m128i BlockLanes(const uint8_t* block, __m128i lf) {
  return AllSteps(block, lf, std::make_index_sequence<kBlockBytes / kStepBytes>{});
}

// The block's lanes added into the running total: the sum of absolute differences against zero
// adds lanes 0-7 into the low 64-bit half and 8-15 into the high half, each small enough for a
// 32-bit lane of the total.
[[gnu::always_inline]] inline __m128i AddLanes(__m128i total, __m128i lanes) {
  return _mm_add_epi32(total, _mm_sad_epu8(lanes, _mm_setzero_si128()));
}

// The count the total holds: its 32-bit lanes 0 and 2.
[[gnu::always_inline]] inline uint32_t TotalCount(__m128i total) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
}

}  // namespace orenv
