// The SSE2 compute ceiling of the LF block counter: orenv_CountFileLines's own vector work (the
// compare with LF and the byte adds of every 16 bytes, the block's sum of absolute differences)
// for as many 2048-byte blocks as it examines on the sample, but every block read from the same
// first 2048 bytes, which stay in the L1 cache. No memory level slows it, so it is what that
// instruction stream costs by itself: the counter cannot beat it, whatever its loads cost.
#include <emmintrin.h>

#include <utility>

#include "peers/peers.h"

namespace {

// The counter's block and its block count for n bytes, n / 2048 rounded to the nearest block. They
// are the counter's read facts (counters/read_allowance.h), written out again because the peers
// sit below the counters; tests/reference.cpp states the rule a third time and checks this one.
constexpr uint32_t kBlockShift = 11;
constexpr uint32_t kBlockBytes = uint32_t{1} << kBlockShift;
constexpr uint32_t CounterBlocks(uint32_t n) {
  return (n >> kBlockShift) + ((n >> (kBlockShift - 1)) & 1);
}
constexpr uint32_t kStepBytes = 64;
static_assert(kBlockBytes / 16 <= 255, "a block this long overflows the byte lanes");

// One 64-byte step as the counter makes it: four unaligned loads compared with LF, the four
// results (0 or -1 per lane) added in pairs and then together, and the sum subtracted from the
// lane counts.
template <uint32_t Offset>
inline __m128i Step(const uint8_t* block, __m128i accumulator, __m128i lf) {
  const auto at = [block](uint32_t delta) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + Offset + delta));
  };
  const __m128i pair0 = _mm_add_epi8(_mm_cmpeq_epi8(at(0), lf), _mm_cmpeq_epi8(at(16), lf));
  const __m128i pair1 = _mm_add_epi8(_mm_cmpeq_epi8(at(32), lf), _mm_cmpeq_epi8(at(48), lf));
  return _mm_sub_epi8(accumulator, _mm_add_epi8(pair0, pair1));
}

// The block body written out in full, 32 steps at fixed offsets, as the counter has it.
template <size_t... Steps>
inline __m128i Block(const uint8_t* block, __m128i lf, std::index_sequence<Steps...>) {
  __m128i accumulator = _mm_setzero_si128();
  ((accumulator = Step<Steps * kStepBytes>(block, accumulator, lf)), ...);
  return accumulator;
}

}  // namespace

uint32_t AluCeilingSse2(const uint8_t* start, uint32_t length) {
  // The counter's block count for this length; none when the data holds no whole block to re-read.
  const uint32_t blocks = length >= kBlockBytes ? CounterBlocks(length) : 0;
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i total = _mm_setzero_si128();
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* block = start;
    // Every block reads the same bytes, so the compiler could load and count them once and add
    // the same sum on every pass. The empty asm statement says that it may change the pointer,
    // which leaves the compiler nothing to hoist: every pass loads and counts its 2048 bytes
    // anew, in the counter's order. It costs no instruction.
    __asm__ __volatile__("" : "+r"(block));
    const __m128i lanes = Block(block, lf, std::make_index_sequence<kBlockBytes / kStepBytes>{});
    total = _mm_add_epi32(total, _mm_sad_epu8(lanes, _mm_setzero_si128()));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
}
