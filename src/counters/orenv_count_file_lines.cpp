// orenv_CountFileLines: counts LF bytes (not CR LF pairs) over whole 2048-byte blocks with a fully
// unrolled, branch-free block body (counters/orenv_block.h, which its compute ceiling shares). It
// takes no length: it counts SampleSize bytes, rounded to the nearest whole block.
#include "counters/counters.h"
#include "counters/orenv_block.h"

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
  for (uint32_t b = 0; b < blocks; ++b, block += orenv::kBlockBytes) {
    total = orenv::AddLanes(total, orenv::BlockLanes(block, lf));
  }
  return orenv::TotalCount(total);
}
