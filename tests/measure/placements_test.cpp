// The placements a run draws: that the tables hold each routine at placement 0 and copies that lie
// elsewhere in their pages, that every peer's copy counts as the peer does, that a draw records
// what it placed and moves the sample whole, and that the sample's move keeps the buffer's
// promises. (The contestants' copies are checked by the counters' suite, one instance per copy.)
#include "measure/placements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "harness/contestants.h"
#include "harness/sample.h"
#include "peers/peers.h"
#include "reference.h"

namespace {

uint32_t InPage(const RoundRoutine& r) {
  return static_cast<uint32_t>((r.count != nullptr ? reinterpret_cast<uintptr_t>(r.count)
                                                   : reinterpret_cast<uintptr_t>(r.countSample)) %
                               4096);
}

// Placement 0 is the list's own routine, and its copies lie at offsets in the page all different
// from each other: the pad of each copy went in front of its code. (The routine's own offset is
// wherever the linker put it, and may be one of theirs.)
TEST(Placements, StartAtTheListsOwnRoutineAndDifferInThePage) {
  const uint32_t routines = static_cast<uint32_t>(kContestantCount + kPeerCount);
  for (uint32_t i = 0; i < routines; ++i) {
    const RoundRoutine own = PlacedRoutine(i, 0);
    if (i < kContestantCount) {
      EXPECT_EQ(own.count, kContestants[i].count) << kContestants[i].routine;
      EXPECT_EQ(own.countSample, kContestants[i].countSample) << kContestants[i].routine;
    } else {
      EXPECT_EQ(own.count, kPeers[i - kContestantCount].count)
          << kPeers[i - kContestantCount].routine;
    }
    std::set<uint32_t> offsets;
    for (uint32_t p = 1; p < kPlacements; ++p) offsets.insert(InPage(PlacedRoutine(i, p)));
    EXPECT_EQ(offsets.size(), kPlacements - 1) << "routine " << i << " has copies at one offset";
  }
}

// Every copy of a peer counts what the peer's rule counts, at every alignment and a spread of
// lengths (the peers' own suite checks the reads at the page edges, on the peers themselves).
TEST(Placements, EveryPeerCopyCountsByThePeersRule) {
  std::vector<uint8_t> data(1100);
  uint32_t seed = 7;
  for (uint8_t& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = "\r\n\r\n\0x\r\n"[(seed >> 16) & 7];
  }
  const VectorExtensions extensions = ReadVectorExtensions();
  for (size_t i = 0; i < kPeerCount; ++i) {
    if (!PeerRunsHere(kPeers[i], extensions)) continue;
    const reference::PeerRule* rule = reference::PeerRuleOf(kPeers[i].routine);
    ASSERT_NE(rule, nullptr) << kPeers[i].routine;
    for (uint32_t p = 1; p < kPeerPlacements; ++p) {
      for (uint32_t alignment = 0; alignment < 64; alignment += 7) {
        for (const uint32_t length : {0u, 1u, 15u, 16u, 33u, 64u, 127u, 129u, 1000u}) {
          const uint8_t* start = data.data() + alignment;
          ASSERT_EQ(kPeersPlaced[i][p](start, length), rule->rule(start, length))
              << kPeers[i].routine << " copy " << p << ", alignment " << alignment << ", length "
              << length;
        }
      }
    }
  }
}

// A record with every routine, and the built-in sample loaded at its designed start.
RunRecord LoadedRecord() {
  EXPECT_TRUE(AllocateSampleBuffer());
  LoadBuiltinSample();
  return StartRunRecord(true);
}

// A draw places every routine that runs, records where its copy lies, and moves the sample to the
// recorded offset in its page with its bytes, and the zero bytes around them, unchanged.
TEST(Placements, ADrawRecordsEachRoutinesCopyAndMovesTheSampleWhole) {
  RunRecord record = LoadedRecord();
  const uint8_t* designed = SampleBuffer;
  const SampleFacts before = ReadSampleFacts(SampleBuffer, SampleSize);
  std::set<uint32_t> drawn, sampleOffsets;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    DrawPlacements(record, seed);
    ASSERT_TRUE(record.sampleAddressMod4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SampleBuffer) % 4096, *record.sampleAddressMod4096);
    EXPECT_EQ(*record.sampleAddressMod4096 % 16, 0u);
    EXPECT_GE(SampleBuffer, designed);
    EXPECT_LT(SampleBuffer, designed + 4096);
    sampleOffsets.insert(*record.sampleAddressMod4096);
    const SampleFacts after = ReadSampleFacts(SampleBuffer, SampleSize);
    EXPECT_EQ(after.fnv1a64, before.fnv1a64) << "seed " << seed;
    size_t nonZero = 0;
    for (int64_t k = -int64_t{kSampleLeadMargin}; k < 0; ++k) nonZero += SampleBuffer[k] != 0;
    for (uint32_t k = SampleSize; k < kSampleCapacity + kSampleTailMargin; ++k)
      nonZero += SampleBuffer[k] != 0;
    EXPECT_EQ(nonZero, 0u) << "seed " << seed;
    for (const RecordRoutine& r : RoutinesThatRun(record)) {
      const std::optional<PlacementRecord>& p = record.Routine(r.recordIndex).placement;
      ASSERT_TRUE(p) << r.call.name;
      ASSERT_LT(p->index, kPlacements);
      EXPECT_EQ(p->addressMod4096, InPage(r.call)) << r.call.name << " runs another copy";
      drawn.insert(p->index);
    }
    for (const RoutineRecord& r : record.peers) EXPECT_EQ(r.placement.has_value(), r.RunsHere());
  }
  EXPECT_EQ(drawn.size(), kPlacements) << "40 draws leave a placement out";
  EXPECT_GT(sampleOffsets.size(), 20u);
  PlaceSample(reinterpret_cast<uintptr_t>(designed) % 4096);
  EXPECT_EQ(SampleBuffer, designed);
}

TEST(Placements, TheSameSeedDrawsTheSamePlacements) {
  RunRecord first = LoadedRecord(), second = first;
  DrawPlacements(first, 12345);
  DrawPlacements(second, 12345);
  for (uint32_t i = 0; i < first.contestants.size() + first.peers.size(); ++i) {
    EXPECT_EQ(first.Routine(i).placement.has_value(), second.Routine(i).placement.has_value());
    if (first.Routine(i).placement) {
      EXPECT_EQ(first.Routine(i).placement->index, second.Routine(i).placement->index);
    }
  }
  EXPECT_EQ(first.sampleAddressMod4096, second.sampleAddressMod4096);
}

// The offsets asked for, as PlaceSample takes them: rounded down to 16, taken modulo the page.
TEST(PlaceSample, RoundsTheOffsetToTheSamplesAlignmentWithinThePage) {
  ASSERT_TRUE(AllocateSampleBuffer());
  const char text[] = "\r\nline\r\n";
  std::memcpy(SampleBuffer, text, sizeof text - 1);
  SampleSize = sizeof text - 1;
  const uintptr_t designed = reinterpret_cast<uintptr_t>(SampleBuffer);
  const struct {
    uint32_t asked, placed;
  } cases[] = {{0, 0}, {16, 16}, {17, 16}, {4095, 4080}, {4096 + 32, 32}, {64, 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceSample(c.asked), c.placed) << c.asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SampleBuffer) % 4096, c.placed) << c.asked;
    EXPECT_EQ(std::memcmp(SampleBuffer, text, SampleSize), 0) << c.asked;
    EXPECT_EQ(SampleBuffer[-1], 0) << c.asked;
    EXPECT_EQ(SampleBuffer[SampleSize], 0) << c.asked;
  }
  PlaceSample(static_cast<uint32_t>(designed % 4096));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(SampleBuffer), designed);
  SampleSize = 0;
}

}  // namespace
