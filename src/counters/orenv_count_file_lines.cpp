// orenv_CountFileLines: counts LF bytes (not CR LF pairs) over whole 2048-byte blocks with a fully
// unrolled, branch-free block body. It takes no length: it counts SampleSize bytes, rounded to the
// nearest whole block.
#include <emmintrin.h>

#include <utility>

#include "counters/counters.h"

namespace {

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
inline __m128i Block(const uint8_t* block, __m128i lf, std::index_sequence<Steps...>) {
  __m128i accumulator = _mm_setzero_si128();
  ((accumulator = Step<Steps * kStepBytes>(block, accumulator, lf)), ...);
  return accumulator;
}

}  // namespace

// Aligned so that its loop lies the same way in every build: the timing then does not move with
// the code linked before it.
__attribute__((aligned(64))) uint32_t orenv_CountFileLines(const uint8_t* start) {
  const uint32_t n = SampleSize;
  // n / 2048 rounded to the nearest block: a remainder of 1024 bytes or more is one more block,
  // read whole, past the data.
  const uint32_t blocks = reads::OrenvBlocks(n);
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i total = _mm_setzero_si128();
  const uint8_t* block = start;
  for (uint32_t b = 0; b < blocks; ++b, block += kBlockBytes) {
    const __m128i lanes = Block(block, lf, std::make_index_sequence<kBlockBytes / kStepBytes>{});
    // Sum of absolute differences against zero adds the 16 lanes up: lanes 0-7 into the low
    // 64-bit half, 8-15 into the high half, each small enough for a 32-bit lane of the total.
    total = _mm_add_epi32(total, _mm_sad_epu8(lanes, _mm_setzero_si128()));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
}
