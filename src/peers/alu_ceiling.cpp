// The SSE2 compute ceiling of the LF block counter: orenv_CountFileLines's own block body, the very
// definition it expands (counters/orenv_block.h), for as many 2048-byte blocks as it examines on
// the sample, but every block read from the same first 2048 bytes, which stay in the L1 cache. No
// memory level slows it, so it is what that instruction stream costs by itself: the counter cannot
// beat it, whatever its loads cost.
#include "counters/orenv_block.h"
#include "counters/read_allowance.h"
#include "peers/peers.h"

uint32_t AluCeilingSse2(const uint8_t* start, uint32_t length) {
  // The counter's block count for this length; none when the data holds no whole block to re-read.
  const uint32_t blocks = length >= orenv::kBlockBytes ? reads::OrenvBlocks(length) : 0;
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i total = _mm_setzero_si128();
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* block = start;
    // Every block reads the same bytes, so the compiler could load and count them once and add
    // the same sum on every pass. The empty asm statement says that it may change the pointer,
    // which leaves the compiler nothing to hoist: every pass loads and counts its 2048 bytes
    // anew, in the counter's order. It costs no instruction.
    __asm__ __volatile__("" : "+r"(block));
    total = orenv::AddLanes(total, orenv::BlockLanes(block, lf));
  }
  return orenv::TotalCount(total);
}
