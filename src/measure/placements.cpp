// Drawing the placements of one run: a copy per routine and the sample's offset in its page.
#include "measure/placements.h"

#include "harness/contestants.h"
#include "harness/sample.h"
#include "harness/xorshift.h"
#include "peers/peers.h"
#include "platform/platform.h"

static_assert(kPlacements == kPeerPlacements, "contestants and peers have the same placements");

namespace {

// Where the first instruction of a routine lies in its page.
uint32_t AddressMod4096(const RoundRoutine& r) {
  const uintptr_t address = r.count != nullptr ? reinterpret_cast<uintptr_t>(r.count)
                                               : reinterpret_cast<uintptr_t>(r.countSample);
  return static_cast<uint32_t>(address % 4096);
}

}  // namespace

RoundRoutine PlacedRoutine(uint32_t recordIndex, uint32_t placement) {
  if (recordIndex < kContestantCount) {
    const PlacedContestant& c = kContestantPlacements[recordIndex][placement];
    return {.count = c.count, .countSample = c.countSample};
  }
  return {.count = kPeersPlaced[recordIndex - kContestantCount][placement], .countSample = nullptr};
}

void DrawPlacements(RunRecord& record, uint32_t seed) {
  XorShift32 random = {seed != 0 ? seed : 1};
  const size_t routines = record.contestants.size() + record.peers.size();
  for (uint32_t i = 0; i < routines; ++i) {
    RoutineRecord& r = record.Routine(i);
    if (!r.RunsHere()) continue;
    const uint32_t placement = random.Below(kPlacements);
    r.placement = PlacementRecord{placement, AddressMod4096(PlacedRoutine(i, placement))};
  }
  record.sampleAddressMod4096 =
      PlaceSample(random.Below(kSamplePage / kSampleAlignment) * kSampleAlignment);
}

uint32_t PlacementSeed() {
  // MurmurHash3's 64-bit finaliser over the clock and the process's number: neighbouring inputs
  // give unrelated seeds.
  uint64_t x = static_cast<uint64_t>(platform::MonotonicNanoseconds()) ^
               (static_cast<uint64_t>(platform::ProcessId()) << 32);
  x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDu;
  x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53u;
  const uint32_t seed = static_cast<uint32_t>(x ^ (x >> 33));
  return seed != 0 ? seed : 1;
}
