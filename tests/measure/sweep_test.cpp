// The sweep's driver on a few small texts (every routine at every text, the counts of a buffer
// zeroed past each text, the sample put back), and the sweep's JSON and chart.
#include "measure/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "export/json_writer.h"
#include "export/sweep_svg.h"
#include "harness/sample.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"
#include "peers/peers.h"
#include "results/sweep_figures.h"

namespace {

// What contestant 1 counts of a text in a zeroed buffer: the LF bytes of its rounded blocks.
uint32_t BlockLfCount(const std::vector<uint8_t>& text) {
  const size_t size = text.size();
  const size_t examined = ((size >> 11) + ((size >> 10) & 1)) * 2048;
  return static_cast<uint32_t>(
      std::count(text.begin(), text.begin() + std::min(examined, size), '\n'));
}

// What a fit's bytes are of: the text for a routine given its length; for one that counts
// SampleSize, the 2048-byte blocks it examines, the nearest number of them: the sweep's 1024- and
// 2508-byte texts cost orenv_CountFileLines one block each, and their own sizes bent its cost per
// byte in L1 (its points at 0.68 to 1.44 of their fit, 0.83 to 1.11 with the blocks).
TEST(BytesExamined, IsTheTextOrItsNearestWholeBlocks) {
  const struct {
    uint32_t size;
    uint64_t blocks;
  } cases[] = {{0, 0},       {1023, 0},    {1024, 2048},   {2508, 2048},
               {3071, 2048}, {3072, 4096}, {20480, 20480}, {21000, 20480}};
  for (const auto& c : cases) {
    EXPECT_EQ(BytesExamined(true, c.size), c.size);
    EXPECT_EQ(BytesExamined(false, c.size), c.blocks) << c.size;
  }
}

TEST(AllocateSweepBuffer, GivesTheSampleBuffersMarginsAroundWholeBlocks) {
  // A size that is no multiple of 16 or of orenv_CountFileLines's 2048-byte blocks.
  for (const uint64_t largest : {uint64_t{5000}, uint64_t{3 << 20} + 1029}) {
    const SweepBuffer buffer = AllocateSweepBuffer(largest);
    ASSERT_NE(buffer.start, nullptr) << largest;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.start) % 16, 0u) << largest;
    EXPECT_GE(buffer.capacity, largest);
    EXPECT_EQ(buffer.capacity % reads::kOrenvBlockBytes, 0u) << largest;
    // What each contestant reads of the largest text lies within the margins, and is zero there.
    const uint32_t n = static_cast<uint32_t>(largest);
    EXPECT_LE(reads::OrenvReadEnd(0, n), buffer.capacity + kSampleTailMargin) << largest;
    for (const reads::ReadEnd end : reads::kCrLfReadEnds) {
      EXPECT_LE(end(0, n), buffer.capacity + kSampleTailMargin) << largest;
    }
    EXPECT_GE(kSampleLeadMargin, reads::kMostReadBefore);
    size_t nonZero = 0;
    for (const uint8_t* p = buffer.start - kSampleLeadMargin;
         p < buffer.start + buffer.capacity + kSampleTailMargin; ++p) {
      nonZero += *p != 0;
    }
    EXPECT_EQ(nonZero, 0u) << largest << ": the margins and the capacity are readable and zero";
  }
}

TEST(RunSweep, MeasuresEveryRoutineOnEveryTextAndLeavesTheSampleAlone) {
  for (const bool unseen : {false, true}) {
    SCOPED_TRACE(unseen ? "every call on a new order of its text's lines" : "the designed calls");
    ASSERT_TRUE(AllocateSampleBuffer());
    // A small loaded sample, to be found as it was afterwards.
    const std::string sample = "a loaded sample\r\n";
    std::copy(sample.begin(), sample.end(), SampleBuffer);
    SampleSize = static_cast<uint32_t>(sample.size());

    RunRecord record = StartRunRecord(false);
    record.repeat = kSweepMinRounds;
    StartSweep(record);
    SweepRecord& sweep = *record.sweep;
    ASSERT_EQ(sweep.routines.size(), kContestantCount);
    // A long text before short ones, so a short one would count what the long one left behind if
    // the bytes past it were not zeroed: contestant 1 reads up to 1024 bytes past the data and
    // getlines the rest of its last 16-byte block.
    sweep.texts.clear();
    for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
      for (const uint32_t mean : kSweepMeanLineLengths) {
        for (const uint32_t bytes : {6000u, 1030u, 2047u, 4100u})
          sweep.texts.push_back({bytes, shape, mean, 0, 0});
      }
    }
    for (const uint32_t mean : kSweepRealMeans) {
      for (const uint32_t bytes : {6000u, 1030u, 2047u, 4100u})
        sweep.texts.push_back({bytes, LineShape::kReal, mean, 0, 0});
    }
    sweep.texts.push_back({3001, LineShape::kHoldout, 0, 0, 0});
    sweep.regimes = {{"small", 1030, 6000}};
    sweep.largestText = 6000;
    sweep.unseen = unseen;
    const SweepBuffer buffer = AllocateSweepBuffer(SweepBufferText(sweep));
    ASSERT_NE(buffer.start, nullptr);
    // The text each measurement is on, by its size: RunSweep sets SampleSize to it.
    std::vector<uint32_t> visited;
    RunSweep(record, buffer,
             [&](uint32_t, uint32_t, const char*) { visited.push_back(SampleSize); });
    EXPECT_EQ(sweep.unseenWrongCounts, 0u);
    // Every round visits every text, in an order of its own: a disturbance of the machine lasting
    // a few texts falls on other texts in the next round.
    ASSERT_EQ(visited.size(), kSweepMinRounds * sweep.points.size());
    const auto round = [&](size_t r) {
      return std::vector<uint32_t>(visited.begin() + r * sweep.points.size(),
                                   visited.begin() + (r + 1) * sweep.points.size());
    };
    for (size_t r = 1; r < kSweepMinRounds; ++r) {
      EXPECT_NE(round(r), round(r - 1)) << "rounds " << r << " and " << r + 1;
      std::vector<uint32_t> sorted = round(r), first = round(0);
      std::sort(sorted.begin(), sorted.end());
      std::sort(first.begin(), first.end());
      EXPECT_EQ(sorted, first) << "round " << r + 1 << " visits the texts of round 1";
    }
    EXPECT_EQ(sweep.unseenShortRings, 0u) << "the buffer holds every ring the reach asks for";

    EXPECT_EQ(SampleSize, sample.size());
    EXPECT_EQ(std::string(SampleBuffer, SampleBuffer + sample.size()), sample);
    size_t nonZero = 0;
    for (uint32_t i = SampleSize; i < kSampleCapacity + kSampleTailMargin; ++i)
      nonZero += SampleBuffer[i] != 0;
    for (uint64_t i = 0; i < buffer.capacity + kSampleTailMargin; ++i)
      nonZero += buffer.start[i] != 0;
    EXPECT_EQ(nonZero, 0u) << "every byte past the sample, and all of the sweep's buffer, is zero";

    // Each routine on each text learned, then (--unseen) unseen.
    const size_t perText = unseen ? 2 : 1;
    ASSERT_EQ(sweep.points.size(), sweep.texts.size() * kContestantCount * perText);
    size_t unseenApart = 0;  // unseen points measured apart from the learned ones
    // The unseen points of lines of one length, and those of them whose every round is the
    // learned point's: a copy of the learned measurement, not calls timed one by one.
    size_t oneLength = 0, copied = 0;
    for (size_t i = 0; i < sweep.points.size(); ++i) {
      const SweepPoint& p = sweep.points[i];
      EXPECT_EQ(p.unseen, unseen && i % 2 == 1);
      EXPECT_EQ(p.leastCycles, *std::min_element(p.cyclesPerCall.begin(), p.cyclesPerCall.end()));
      const SweepText& t = sweep.texts[p.text];
      std::vector<uint8_t> text(t.bytes);
      const TextCounts counts =
          t.shape == LineShape::kHoldout
              ? GenerateHoldoutText(text.data(), t.bytes)
              : GenerateSweepText(text.data(), t.bytes, t.shape, t.meanLineLength);
      const std::string what = sweep.routines[p.routine] + " on " + std::to_string(t.bytes) + " " +
                               LineShapeName(t.shape) + " " + std::to_string(t.meanLineLength);
      EXPECT_EQ(t.lineEnds, counts.lineEnds) << what;
      EXPECT_EQ(t.blocks, counts.blocks) << what;
      EXPECT_EQ(t.surprises, counts.surprises) << what;
      EXPECT_EQ(t.learnedSurprises, counts.learnedSurprises) << what;
      EXPECT_EQ(p.cyclesPerCall.size(), kSweepMinRounds) << what;
      // An unseen call costs no less than a learned one but for noise: each was divided by the
      // calls that its measurement made, and a division by ten times too many would put it at a
      // tenth. The least of the rounds, which a busy machine's bursts lengthen least; calls of a
      // few kilobytes still read up to twice apart under load, and one of a few ticks is within
      // the empty loop's noise, where it may read below zero.
      if (p.unseen && sweep.points[i - 1].leastCycles > 100) {
        EXPECT_GE(p.leastCycles, 0.25 * sweep.points[i - 1].leastCycles) << what;
      }
      if (p.unseen) {
        unseenApart += p.medianCycles != sweep.points[i - 1].medianCycles;
        if (t.shape == LineShape::kFixed) {
          ++oneLength;
          copied += p.cyclesPerCall == sweep.points[i - 1].cyclesPerCall;
        }
      }
      EXPECT_EQ(p.count, p.routine == 0 ? BlockLfCount(text) : counts.lineEnds) << what;
    }
    if (unseen) {
      EXPECT_GT(unseenApart, 0u) << "texts with rings of variants";
      // Every order of such a text is the text, and its calls are still timed one by one, as
      // every unseen call is: a copy of the learned rounds would leave the unseen fits a shape
      // without the cost of timing a call on its own.
      EXPECT_LT(copied, oneLength) << "lines of one length, unseen, measured apart";
    }
    // One fit per routine, regime, learned or unseen, and shape, each over the four sizes at its
    // means, and one over all of them; the holdout is in none.
    ASSERT_EQ(sweep.fits.size(), kContestantCount * std::size(kFittedShapes) * perText);
    size_t fitted = 0;
    for (size_t i = 0; i < sweep.fits.size(); ++i) {
      const SweepFit& f = sweep.fits[i];
      EXPECT_EQ(f.unseen, unseen && i / std::size(kFittedShapes) % 2 == 1);
      // These texts are small (1 to 6 KB), and each point is weighted by its own measured cost:
      // on a busy machine a call of a few ticks can read near zero and outweigh the rest, which
      // leaves the counts as entangled as one point's. Such a fit may be refused by name, never
      // by failing; the fits' own cases are in the cost model's tests.
      if (!f.fit) {
        EXPECT_NE(f.refusal.find("grow in step with"), std::string::npos) << f.refusal;
        continue;
      }
      ++fitted;
      EXPECT_EQ(f.fit->points, f.shape == LineShape::kAll    ? 32u
                               : f.shape == LineShape::kReal ? 8u
                                                             : 12u)
          << LineShapeName(f.shape);
      EXPECT_EQ(f.fit->perSurprise.has_value(), f.shape == LineShape::kAll);
    }
    EXPECT_GT(fitted, sweep.fits.size() / 2) << "most fits, of every routine and shape, fit";
  }
}

TEST(RunSweep, MeasuresOnlyTheContestantsAndTheLoadCeilingPastTheSampleCapacity) {
  RunRecord record = StartRunRecord(true);
  record.repeat = kSweepMinRounds;
  StartSweep(record);
  SweepRecord& sweep = *record.sweep;
  // One text past the capacity, one within it: slow peers on the first would take seconds.
  const uint32_t past = kSampleCapacity + 4096;
  sweep.texts = {{past, LineShape::kFixed, 120, 0, 0}, {1024, LineShape::kFixed, 120, 0, 0}};
  sweep.regimes = {{"small", 1024, 1024}, {"large", past, past}};
  sweep.largestText = past;
  const SweepBuffer buffer = AllocateSweepBuffer(sweep.largestText);
  ASSERT_NE(buffer.start, nullptr);
  RunSweep(record, buffer);
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  for (uint32_t r = 0; r < routines.size(); ++r) {
    const bool pastCapacity = !routines[r].budgeted;
    for (uint32_t t = 0; t < 2; ++t) {
      const auto measured =
          std::count_if(sweep.points.begin(), sweep.points.end(), [&](const SweepPoint& p) {
            return p.routine == r && p.text == t && p.cyclesPerCall.size() == kSweepMinRounds;
          });
      EXPECT_EQ(measured, t == 1 || pastCapacity ? 1 : 0) << sweep.routines[r] << ", text " << t;
    }
    for (const SweepFit& f : sweep.fits) {
      if (f.routine != r || f.regime != 1 || pastCapacity) continue;
      EXPECT_NE(f.refusal.find("not measured past the sample's 1000000 bytes"), std::string::npos)
          << sweep.routines[r] << ": " << f.refusal;
    }
  }
}

// A record with a sweep of two routines, two sizes, both shapes at one mean, one fit refused.
RunRecord SyntheticSweep() {
  RunRecord record;
  record.cpuLine = "Test CPU (SSE2)";
  record.callsPerMeasurement = 2000;
  SweepRecord sweep;
  sweep.caches = {{1, "data", 32768, 64, 2}, {2, "unified", 524288, 64, 0}};
  record.repeat = 5;
  sweep.routines = {"getlinesQX", "Byte<Loop> & \"co\""};
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t bytes : {1024u, 65536u})
      sweep.texts.push_back({bytes, shape, 32, bytes / 32, bytes / 40});
  }
  sweep.texts.push_back({4096, LineShape::kHoldout, 0, 130, 100, 80, 20});
  sweep.texts.push_back({70000, LineShape::kHoldout, 0, 2200, 1800, 1500});
  sweep.largestText = 134217728;
  sweep.sizeCap = "";
  sweep.regimes = {{"L1", 1024, 4096}, {"L2", 65536, 70000, true}};
  // L2's texts from 100000 bytes ran out of it, as its second routine's figures showed.
  sweep.regimes[1].spilledFrom = 100000;
  sweep.regimes[1].spillWitness = 1;
  sweep.regimes[1].spillLevelBytes = 70000;  // its fastest size, not its smallest
  sweep.regimes[1].spillPace = 2.5;
  sweep.regimes[1].memoryPace = 6;
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < 2; ++r) {
      const double median = (r + 1) * 1000.0 + t * 100;
      sweep.points.push_back(
          {r, t, sweep.texts[t].lineEnds, {900, 1000, 1100, 1200, 1300}, median, 900});
    }
  }
  // The first holdout unseen too, predicted from the unseen fit below.
  sweep.unseen = true;
  sweep.points.push_back({0, 4, 130, {5000, 4000, 4500, 4800, 4200}, 4500, 4000, true});
  const CostFit fit = {{40, 20, 60},  {0.1, 0.09, 0.11}, {3.5, 3.0, 4.0}, {9, 7, 11}, 0.85, 9,
                       {20, 300, 250}};
  CostFit all = fit;
  all.perSurprise = Coefficient{2, 1, 3};
  all.surprisesInflation = 40;
  // Over every shape: fitted in L1, refused in L2, so that one holdout has a prediction and one
  // not.
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t g = 0; g < 2; ++g) {
      sweep.fits.push_back({r, LineShape::kFixed, g, fit, ""});
      if (g == 0) {
        sweep.fits.push_back({r, LineShape::kAll, g, all, ""});
      } else {
        sweep.fits.push_back(
            {r, LineShape::kAll, g, std::nullopt, "every point has the same size"});
      }
    }
  }
  CostFit unseen = all;
  unseen.perBlock = {30, 25, 35};
  sweep.fits.push_back({0, LineShape::kAll, 0, unseen, "", 0, true});
  record.sweep = sweep;
  return record;
}

TEST(HoldoutSize, IsTheRegimesGeometricMiddleOrItsSizeNearestItAwayFromTheLevels) {
  const std::vector<SweepLevel> levels = {{49152, false}, {262144, false}, {1048576, false}};
  const std::vector<uint32_t> sizes = {24576,  36864,  73728,   98304,   190000,
                                       400000, 786432, 1179648, 1600000, 4194304};
  const struct {
    const char* what;
    SweepRegime regime;
    uint32_t holdout;
  } cases[] = {
      {"the middle, clear of every level", {"L1", 24576, 36864}, 30099},
      {"the middle, clear of every level", {"memory", 1600000, 4194304}, 2590538},
      // sqrt(73728 * 786432) = 240798, inside the 256 KiB level's zone: the regime's size
      // nearest it, 190000 (400000 is farther, by the ratio).
      {"the middle near a level inside the regime", {"L3", 73728, 786432}, 190000},
  };
  for (const auto& c : cases) {
    const uint32_t holdout = HoldoutSize(c.regime, sizes, levels);
    EXPECT_EQ(holdout, c.holdout) << c.what;
    EXPECT_GE(holdout, c.regime.fromBytes) << c.what;
    EXPECT_LE(holdout, c.regime.toBytes) << c.what;
    EXPECT_FALSE(NearCacheLevel(holdout, levels)) << c.what;
  }
}

// A level's fits take each point's least round where only one core's threads share it, and its
// median where more do (the other cores' traffic sets its pace), as in memory; the sizes keep
// clear of the same levels as shared (SweepLevels).
TEST(PlanRegimes, FitsTheMedianOfALevelOtherCoresShareAndOfMemory) {
  const std::vector<uint32_t> sizes = {1024, 40000, 500000, 20000000, 100000000};
  const struct {
    const char* what;
    std::vector<CacheRecord> caches;
    std::vector<std::pair<std::string, bool>> regimes;  // name, fits the median
  } cases[] = {
      {"a core's own L1 and L2, an L3 of 15 processors",
       {{1, "data", 49152, 64, 1},
        {2, "unified", 1048576, 64, 1},
        {3, "unified", 33554432, 64, 15}},
       {{"L1", false}, {"L2", false}, {"L3", true}, {"memory", true}}},
      {"two threads a core",
       {{1, "data", 49152, 64, 2},
        {2, "unified", 1048576, 64, 2},
        {3, "unified", 33554432, 64, 16}},
       {{"L1", false}, {"L2", false}, {"L3", true}, {"memory", true}}},
      {"two processors of one core each, an L3 of both",
       {{1, "data", 49152, 64, 1}, {2, "unified", 1048576, 64, 1}, {3, "unified", 33554432, 64, 2}},
       {{"L1", false}, {"L2", false}, {"L3", true}, {"memory", true}}},
      {"an L2 of a cluster of four cores",
       {{1, "data", 32768, 64, 1}, {2, "unified", 2097152, 64, 4}},
       {{"L1", false}, {"L2", true}, {"memory", true}}},
      {"no sharing reported",
       {{1, "data", 49152, 64, 0}, {2, "unified", 1048576, 64, 0}, {3, "unified", 33554432, 64, 0}},
       {{"L1", false}, {"L2", false}, {"L3", false}, {"memory", true}}},
      {"no levels", {}, {{"all sizes", false}}},
  };
  for (const auto& c : cases) {
    const std::vector<SweepRegime> regimes = PlanRegimes(c.caches, sizes);
    ASSERT_EQ(regimes.size(), c.regimes.size()) << c.what;
    for (size_t i = 0; i < regimes.size(); ++i) {
      EXPECT_EQ(regimes[i].name, c.regimes[i].first) << c.what;
      EXPECT_EQ(regimes[i].fitsMedian, c.regimes[i].second) << c.what << ": " << regimes[i].name;
    }
    const std::vector<SweepLevel> levels = SweepLevels(c.caches);
    ASSERT_EQ(levels.size(), c.caches.size()) << c.what;
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i].shared, c.regimes[i].second) << c.what << ": level " << i + 1;
    }
  }
}

// The fits of a regime take the figure of each point that the regime names, and a learned point the
// surprises of its text's second reading: points whose median costs twice their least, exactly,
// fit at twice the least's costs where the median is taken.
TEST(FitSweep, TakesEachRegimesOwnFigureOfItsPoints) {
  RunRecord record = StartRunRecord(false);
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  SweepRecord sweep;
  for (const RecordRoutine& r : routines) sweep.routines.push_back(r.call.name);
  sweep.regimes = {{"own", 1030, 6000, false}, {"shared", 8000, 20000, true}};
  std::vector<uint8_t> buffer(20000);
  const auto add = [&](LineShape shape, uint32_t mean) {
    for (const uint32_t bytes : {1030u, 2047u, 4100u, 6000u, 8000u, 12000u, 16000u, 20000u}) {
      const TextCounts counts = GenerateSweepText(buffer.data(), bytes, shape, mean);
      sweep.texts.push_back({bytes, shape, mean, counts.lineEnds, counts.blocks, counts.surprises,
                             counts.learnedSurprises});
    }
  };
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) add(shape, mean);
  }
  for (const uint32_t mean : kSweepRealMeans) add(LineShape::kReal, mean);
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    const SweepText& text = sweep.texts[t];
    for (uint32_t r = 0; r < routines.size(); ++r) {
      const double bytes = BytesExamined(routines[r].call.count != nullptr, text.bytes);
      const double least =
          50 + 0.25 * bytes + 1.5 * text.lineEnds + 3.5 * text.blocks + 1 * text.learnedSurprises;
      sweep.points.push_back({r, t, 0, {}, 2 * least, least});
    }
  }
  FitSweep(sweep, routines);
  size_t checked = 0;
  for (const SweepFit& f : sweep.fits) {
    if (f.shape != LineShape::kAll) continue;
    const bool median = sweep.regimes[f.regime].fitsMedian;
    const std::string what = sweep.routines[f.routine] + " in " + sweep.regimes[f.regime].name;
    ASSERT_TRUE(f.fit) << what << ": " << f.refusal;
    EXPECT_NEAR(f.fit->perByte.value, median ? 0.5 : 0.25, 1e-6) << what;
    EXPECT_NEAR(f.fit->perLineEnd.value, median ? 3 : 1.5, 1e-4) << what;
    ASSERT_TRUE(f.fit->perSurprise) << what;
    EXPECT_NEAR(f.fit->perSurprise->value, median ? 2 : 1, 1e-4) << what;
    ++checked;
  }
  EXPECT_EQ(checked, 2 * routines.size());
}

// Where a shared level's sizes ran out of it: two routines' points at a level's sizes and in
// memory, each a cost per byte times the text's bytes in its median round, on two line shapes.
// Their least rounds all ran at the level's pace, as a quiet round's text stays in the level: the
// spill must read the median.
TEST(MarkSpilledSizes, CutsALevelWhereItsWitnessRanTowardMemory) {
  constexpr uint32_t kSizes[] = {1572864, 2748047, 4801280, 8388608, 67108864, 134217728};
  using Paces = std::array<double, 6>;  // a routine's cost per byte at each of kSizes
  // A load-bound routine whose top size ran out of the level, and a walk, which hides its loads.
  constexpr Paces kSpills = {0.04, 0.041, 0.043, 0.094, 0.2, 0.2};
  constexpr Paces kWalk = {0.3, 0.3, 0.31, 0.33, 0.36, 0.36};
  const struct {
    const char* what;
    bool shared;  // the level's fits take the median (another processor shares it)
    bool memory;  // the sweep has a memory regime
    Paces fast;   // routine 0
    Paces walk;   // routine 1
    uint32_t spilledFrom, toBytes, witness;
    size_t levelAt;  // the size whose pace the spill is measured against
  } cases[] = {
      {"the top size out of the level", true, true, kSpills, kWalk, 8388608, 4801280, 0, 0},
      {"a middle size out, and all above it though one came back",
       true,
       true,
       {0.04, 0.041, 0.09, 0.05, 0.2, 0.2},
       kWalk,
       4801280,
       2748047,
       0,
       0},
      {"the smallest size stays when the next is out",
       true,
       true,
       {0.04, 0.1, 0.12, 0.15, 0.2, 0.2},
       kWalk,
       2748047,
       1572864,
       0,
       0},
      {"measured from the fastest size below, not a busy smallest one",
       true,
       true,
       {0.05, 0.04, 0.041, 0.064, 0.2, 0.2},
       kWalk,
       8388608,
       4801280,
       0,
       1},
      {"the slowest in memory witnesses, whichever routine is faster", true, true, kWalk, kSpills,
       8388608, 4801280, 1, 0},
      {"within the spread of a median: every size stays",
       true,
       true,
       {0.04, 0.042, 0.044, 0.05, 0.2, 0.2},
       kWalk,
       0,
       8388608,
       0,
       0},
      {"no routine three times slower in memory: none can tell",
       true,
       true,
       {0.1, 0.1, 0.12, 0.2, 0.28, 0.28},
       kWalk,
       0,
       8388608,
       0,
       0},
      {"a level of one core's own is left alone", false, true, kSpills, kWalk, 0, 8388608, 0, 0},
      {"no memory regime to measure the way against", true, false, kSpills, kWalk, 0, 8388608, 0,
       0},
  };
  for (const auto& c : cases) {
    SweepRecord sweep;
    sweep.routines = {"fast", "walk"};
    sweep.regimes = {{"L3", kSizes[0], kSizes[3], c.shared}};
    if (c.memory) sweep.regimes.push_back({"memory", kSizes[4], kSizes[5], true});
    for (const LineShape shape : {LineShape::kFixed, LineShape::kReal}) {
      for (size_t i = 0; i < std::size(kSizes); ++i) {
        if (!c.memory && i >= 4) continue;
        const uint32_t t = static_cast<uint32_t>(sweep.texts.size());
        sweep.texts.push_back({kSizes[i], shape, 40, 0, 0});
        for (uint32_t r = 0; r < 2; ++r) {
          const Paces& pace = r == 0 ? c.fast : c.walk;
          const double least = (i < 4 ? pace[0] : pace[i]) * kSizes[i];
          sweep.points.push_back({r, t, 0, {}, pace[i] * kSizes[i], least});
        }
      }
    }
    MarkSpilledSizes(sweep);
    const SweepRegime& level = sweep.regimes[0];
    EXPECT_EQ(level.spilledFrom, c.spilledFrom) << c.what;
    EXPECT_EQ(level.toBytes, c.toBytes) << c.what;
    if (c.spilledFrom != 0) {
      const size_t at = std::find(std::begin(kSizes), std::end(kSizes), c.spilledFrom) - kSizes;
      const Paces& pace = c.witness == 0 ? c.fast : c.walk;
      EXPECT_EQ(level.spillWitness, c.witness) << c.what;
      EXPECT_EQ(level.spillLevelBytes, kSizes[c.levelAt]) << c.what;
      EXPECT_NEAR(level.spillPace, pace[at] / pace[c.levelAt], 1e-9) << c.what;
      EXPECT_NEAR(level.memoryPace, pace[4] / pace[c.levelAt], 1e-9) << c.what;
    }
    if (c.memory) {
      EXPECT_EQ(sweep.regimes[1].spilledFrom, 0u) << c.what << ": memory";
    }
    // A holdout text in the middle of the level's planned sizes: predicted in it, or past what it
    // held.
    sweep.texts.push_back({3632374, LineShape::kHoldout, 0, 0, 0});
    sweep.points.push_back({0, static_cast<uint32_t>(sweep.texts.size() - 1), 0, {}, 1, 1});
    const HoldoutPrediction holdout = HoldoutPredictions(sweep).at(0);
    if (c.spilledFrom != 0 && c.toBytes < 3632374) {
      EXPECT_EQ(holdout.regime, sweep.regimes.size()) << c.what;
      EXPECT_EQ(holdout.refusal, "past the sizes L3 held (" + SpillText(sweep, level) + ")")
          << c.what;
    } else {
      EXPECT_EQ(holdout.regime, 0u) << c.what;
    }
  }
}

TEST(StartSweep, PlansOnlyThePeersThatRunAndSaysWhyTheOthersDoNot) {
  // A processor without AVX2 or AVX-512BW: the peers that need them are not planned, and each
  // has its reason, which the JSON's "skipped" and the Markdown's "not run" show.
  RunRecord record = StartRunRecord(true, VectorExtensions{});
  record.repeat = kSweepMinRounds;
  StartSweep(record);
  const std::vector<std::string>& planned = record.sweep->routines;
  for (size_t i = 0; i < record.peers.size(); ++i) {
    const bool runs = PeerRunsHere(kPeers[i], VectorExtensions{});
    const bool inPlan =
        std::find(planned.begin(), planned.end(), record.peers[i].routine) != planned.end();
    EXPECT_EQ(inPlan, runs) << record.peers[i].routine;
    EXPECT_EQ(record.peers[i].skipped.empty(), runs) << record.peers[i].routine;
  }
  EXPECT_LT(planned.size(), kContestantCount + record.peers.size());
}

TEST(SweepJson, ReadsBackAsTheRecordHoldsIt) {
  for (const std::optional<double> core : {std::optional<double>(), std::optional<double>(1.5)}) {
    RunRecord record = SyntheticSweep();
    record.coreClockPerTsc = core;
    const nlohmann::json doc = nlohmann::json::parse(RunRecordJson(record));
    const nlohmann::json& sweep = doc.at("sweep");
    const SweepRecord& s = *record.sweep;
    EXPECT_EQ(sweep.at("rounds"), 5);
    ASSERT_EQ(sweep.at("caches").size(), 2u);
    EXPECT_EQ(
        sweep["caches"][0],
        (nlohmann::json{
            {"level", 1}, {"type", "data"}, {"bytes", 32768}, {"lineBytes", 64}, {"sharedBy", 2}}));
    EXPECT_TRUE(sweep["caches"][1].at("sharedBy").is_null()) << "a sharing the leaf did not give";
    ASSERT_EQ(sweep.at("points").size(), s.points.size());
    for (size_t i = 0; i < s.points.size(); ++i) {
      const nlohmann::json& p = sweep["points"][i];
      const SweepText& t = s.texts[s.points[i].text];
      EXPECT_EQ(p.at("routine"), s.routines[s.points[i].routine]);
      EXPECT_EQ(p.at("bytes"), t.bytes);
      EXPECT_EQ(p.at("lineShape"), LineShapeName(t.shape));
      EXPECT_EQ(p.at("meanLineLength"), t.meanLineLength);
      EXPECT_EQ(p.at("lineEnds"), t.lineEnds);
      EXPECT_EQ(p.at("blocksWithLineEnd"), t.blocks);
      EXPECT_EQ(p.at("cyclesPerCall"), s.points[i].cyclesPerCall);
      EXPECT_EQ(p.at("medianCycles"), s.points[i].medianCycles);
      EXPECT_EQ(p.at("leastCycles"), s.points[i].leastCycles);
      EXPECT_EQ(p.at("unseen"), s.points[i].unseen);
    }
    ASSERT_EQ(sweep.at("fits").size(), s.fits.size());
    for (size_t i = 0; i < s.fits.size(); ++i) {
      const nlohmann::json& f = sweep["fits"][i];
      const SweepFit& fit = s.fits[i];
      EXPECT_EQ(f.at("routine"), s.routines[fit.routine]);
      EXPECT_EQ(f.at("lineShape"), LineShapeName(fit.shape));
      EXPECT_EQ(f.at("fromBytes"), s.regimes[fit.regime].fromBytes);
      EXPECT_EQ(f.at("toBytes"), s.regimes[fit.regime].toBytes);
      EXPECT_EQ(f.at("unseen"), fit.unseen);
      if (!fit.fit) {
        EXPECT_EQ(f.at("refused"), fit.refusal);
        EXPECT_FALSE(f.contains("cyclesPerLineEnd"));
        continue;
      }
      EXPECT_EQ(f.at("fixedCycles"), fit.fit->fixed.value);
      EXPECT_EQ(f.at("cyclesPerByte"), fit.fit->perByte.value);
      EXPECT_EQ(f.at("cyclesPerLineEnd"), fit.fit->perLineEnd.value);
      EXPECT_EQ(f.at("cyclesPerBlock"), fit.fit->perBlock.value);
      EXPECT_EQ(f.at("interval95").at("cyclesPerLineEnd"), nlohmann::json::array({3.0, 4.0}));
      EXPECT_EQ(f.at("interval95").at("cyclesPerBlock"), fit.unseen
                                                             ? nlohmann::json::array({25.0, 35.0})
                                                             : nlohmann::json::array({7.0, 11.0}));
      nlohmann::json inflation = {{"bytes", 20}, {"lineEnds", 300}, {"blocksWithLineEnd", 250}};
      if (fit.fit->perSurprise) {
        inflation["surprises"] = 40;
        EXPECT_EQ(f.at("cyclesPerSurprise"), 2);
        EXPECT_EQ(f.at("interval95").at("cyclesPerSurprise"), nlohmann::json::array({1, 3}));
      } else {
        EXPECT_TRUE(f.at("cyclesPerSurprise").is_null());
      }
      EXPECT_EQ(f.at("varianceInflation"), inflation);
      EXPECT_EQ(f.at("r2"), 0.85);
      EXPECT_EQ(f.at("weakFit"), true);
      if (core) {
        EXPECT_DOUBLE_EQ(f.at("coreCyclesPerLineEnd").get<double>(), 3.5 * *core);
        EXPECT_DOUBLE_EQ(f.at("coreCyclesPerBlock").get<double>(), (fit.unseen ? 30 : 9) * *core);
      } else {
        EXPECT_TRUE(f.at("coreCyclesPerLineEnd").is_null());
        EXPECT_TRUE(f.at("coreCyclesPerBlock").is_null());
      }
    }
    ASSERT_EQ(sweep.at("regimes").size(), 2u);
    EXPECT_EQ(sweep["regimes"][0].at("fitsTake"), "leastCycles");
    EXPECT_EQ(sweep["regimes"][1].at("fitsTake"), "medianCycles");
    EXPECT_TRUE(sweep["regimes"][0].at("spilled").is_null());
    EXPECT_EQ(sweep["regimes"][1].at("spilled"), (nlohmann::json{{"fromBytes", 100000},
                                                                 {"witness", "Byte<Loop> & \"co\""},
                                                                 {"levelBytes", 70000},
                                                                 {"pace", 2.5},
                                                                 {"memoryPace", 6}}));
    EXPECT_EQ(SpillText(s, s.regimes[1]),
              "in L2 the texts from 100000 bytes ran at 2.50x Byte<Loop> & \"co\"'s cost per byte "
              "at 70000 bytes in their median round (memory: 6.00x), as if part of them came from "
              "memory: past this process's share of the level, so its fits stop at 70000 bytes");
    EXPECT_EQ(SpillText(s, s.regimes[0]), "");
    EXPECT_EQ(sweep.at("largestText"), 134217728);
    EXPECT_TRUE(sweep.at("sizeCap").is_null());
    EXPECT_EQ(sweep.at("blockBytes"), 32);
    // One holdout row per routine, holdout text and learned or unseen: predicted from the fit
    // over every shape of its regime, learned or unseen as the point, against the least of its
    // rounds, or refused with that fit's reason.
    ASSERT_EQ(sweep.at("holdout").size(), 5u);
    for (const nlohmann::json& h : sweep["holdout"]) {
      if (h.at("bytes") == 4096) {
        EXPECT_EQ(h.at("regime"), "L1");
        EXPECT_EQ(h.at("lineEnds"), 130);
        EXPECT_EQ(h.at("blocksWithLineEnd"), 100);
        const bool unseen = h.at("unseen");
        // A first reading's surprises for an unseen row, a second's for a learned one.
        EXPECT_EQ(h.at("surprises"), unseen ? 80 : 20);
        const double predicted =
            40 + 0.1 * 4096 + 3.5 * 130 + (unseen ? 30 : 9) * 100 + 2 * (unseen ? 80 : 20);
        EXPECT_DOUBLE_EQ(h.at("predictedCycles").get<double>(), predicted);
        EXPECT_EQ(h.at("measuredCycles"), unseen ? 4000 : 900) << "the least of the rounds";
        EXPECT_DOUBLE_EQ(h.at("predictedOverMeasured").get<double>(),
                         predicted / h.at("measuredCycles").get<double>());
        EXPECT_TRUE(h.at("refused").is_null());
      } else {
        EXPECT_EQ(h.at("regime"), "L2");
        EXPECT_EQ(h.at("measuredCycles"), h.at("routine") == "getlinesQX" ? 1500 : 2500)
            << "the median of the rounds, as L2's fits take it";
        EXPECT_TRUE(h.at("predictedCycles").is_null());
        EXPECT_EQ(h.at("refused"), "every point has the same size");
      }
    }
  }
  EXPECT_FALSE(nlohmann::json::parse(RunRecordJson(RunRecord())).contains("sweep"))
      << "a run without --sweep keeps its designed keys";
}

// A sweep of n routines with long names over sizes from 1 KiB to 1000000 bytes, with caches of
// 48 KiB, 1 MiB (at the top of the size axis) and 32 MiB (past it), every fit of routine 0 with
// fixed lengths below zero and every one of routine 1 with random lengths refused.
RunRecord WideSweep(uint32_t n) {
  RunRecord record;
  record.cpuLine = "Test CPU (SSE2)";
  record.callsPerMeasurement = 2000;
  record.repeat = 5;
  SweepRecord& sweep = record.sweep.emplace();
  sweep.caches = {
      {1, "data", 49152, 64, 1}, {2, "unified", 1048576, 64, 1}, {3, "unified", 33554432, 64, 15}};
  for (uint32_t r = 0; r < n; ++r)
    sweep.routines.push_back("RoutineOfALongName" + std::to_string(r));
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t bytes : {1024u, 36864u, 73728u, 1000000u})
      sweep.texts.push_back({bytes, shape, 32, bytes / 32, bytes / 32});
  }
  sweep.regimes = {{"L1", 1024, 36864}, {"L2", 73728, 1000000}};
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < n; ++r) {
      const double median = sweep.texts[t].bytes * (0.02 + 0.1 * r);
      sweep.points.push_back({r, t, sweep.texts[t].lineEnds, {1, 2, 3, 4, 5}, median});
    }
  }
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t g = 0; g < 2; ++g) {
      for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
        const double perLineEnd = r == 0 && shape == LineShape::kFixed ? -0.4 : 1.0 + r;
        SweepFit f = {r, shape, g,
                      CostFit{{40, 20, 60},
                              {0.1, 0.09, 0.11},
                              {perLineEnd, perLineEnd - 0.5, perLineEnd + 0.5},
                              {2, 1, 3},
                              0.95,
                              8,
                              {1, 1, 1}},
                      ""};
        if (r == 1 && shape == LineShape::kRandom) f.fit.reset(), f.refusal = "too few points";
        sweep.fits.push_back(f);
      }
    }
  }
  return record;
}

// One element of an SVG the charts write: its name, its attributes, and the text up to the next
// tag (a <text>'s content, a <title>'s).
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
};

// The elements of svg in document order; closing tags are left out. The charts write every
// attribute as name="value", with the value escaped, which is all this reads.
std::vector<Element> Elements(const std::string& svg) {
  std::vector<Element> elements;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const size_t end = svg.find('>', at);
    if (svg[at + 1] == '/' || svg[at + 1] == '?') continue;
    Element e;
    const std::string tag = svg.substr(at + 1, end - at - 1);
    e.name = tag.substr(0, tag.find_first_of(" /"));
    for (size_t eq = tag.find("=\""); eq != std::string::npos; eq = tag.find("=\"", eq + 1)) {
      const size_t nameStart = tag.rfind(' ', eq) + 1, close = tag.find('"', eq + 2);
      e.attributes[tag.substr(nameStart, eq - nameStart)] = tag.substr(eq + 2, close - eq - 2);
      eq = close;
    }
    e.text = svg.substr(end + 1, svg.find('<', end) - end - 1);
    elements.push_back(e);
  }
  return elements;
}

// The elements of a class.
std::vector<Element> OfClass(const std::vector<Element>& elements, const std::string& cls) {
  std::vector<Element> found;
  for (const Element& e : elements) {
    const auto it = e.attributes.find("class");
    if (it != e.attributes.end() && it->second == cls) found.push_back(e);
  }
  return found;
}

// The text of the <title> inside the element at index i (the element just after it).
std::string TitleOf(const std::vector<Element>& elements, size_t i) {
  return i + 1 < elements.size() && elements[i + 1].name == "title" ? elements[i + 1].text : "";
}

TEST(SweepSvg, KeepsEveryLabelApartAndMarksWhatItDoesNotDraw) {
  for (const uint32_t n : {1u, 4u, 10u, 16u}) {
    const std::vector<Element> svg = Elements(SweepSvg(WideSweep(n)));
    const double width = std::stod(svg.at(0).attributes.at("width"));
    // The legend: every routine's name once, none past the edge or over the one before it on its
    // line (a name takes at most 0.62 em a character at its 11 px).
    double lastY = -1, lastEnd = 0;
    uint32_t names = 0;
    for (const Element& e : svg) {
      if (e.name != "text" || e.attributes.count("class") || e.text.find("RoutineOf") != 0)
        continue;
      ++names;
      const double x = std::stod(e.attributes.at("x")), y = std::stod(e.attributes.at("y"));
      const double end = x + 0.62 * 11 * e.text.size();
      EXPECT_LE(end, width) << n << " routines: " << e.text;
      if (y == lastY) {
        EXPECT_GT(x, lastEnd) << n << " routines: " << e.text;
      }
      lastY = y, lastEnd = end;
    }
    EXPECT_EQ(names, n) << "one legend entry per routine";
    // The lower chart: one row per routine, each at a height of its own.
    std::set<std::string> rows;
    for (const Element& e : OfClass(svg, "rowName")) rows.insert(e.attributes.at("y"));
    EXPECT_EQ(rows.size(), n);
    // Below zero: a stand-in and no marker; refused: a stand-in. Every other fit: one marker in
    // its routine's colour, a dot for fixed lengths and a ring for random ones.
    EXPECT_EQ(OfClass(svg, "belowZero").size(), 2u) << "routine 0, fixed, in L1 and L2";
    EXPECT_EQ(OfClass(svg, "noFit").size(), n > 1 ? 2u : 0u);
    std::set<std::string> lineColours;
    for (const Element& e : OfClass(svg, "routine")) lineColours.insert(e.attributes.at("stroke"));
    uint32_t markers = 0;
    for (size_t i = 0; i < svg.size(); ++i) {
      if (OfClass({svg[i]}, "lineEnd").empty()) continue;
      ++markers;
      const std::string title = TitleOf(svg, i);
      EXPECT_EQ(title.find("RoutineOfALongName0, L1, fixed"), std::string::npos) << title;
      const std::string& stroke = svg[i].attributes.at("stroke");
      EXPECT_TRUE(lineColours.count(stroke)) << "a marker's colour is a routine's: " << title;
      const bool fixed = title.find("fixed lengths") != std::string::npos;
      EXPECT_EQ(svg[i].attributes.at("fill"), fixed ? stroke : "#ffffff") << title;
    }
    EXPECT_EQ(markers, 4 * n - 2 - (n > 1 ? 2 : 0));
    // The cache levels inside the sizes, the one at the axis' top included, in every panel.
    EXPECT_EQ(OfClass(svg, "cache").size(), 2u) << "L1 and L2 in the one panel";
  }
}

TEST(SweepSvg, GivesEachLegendSwatchItsRoutinesLineColour) {
  const std::vector<Element> svg = Elements(SweepSvg(WideSweep(10)));
  // Each routine's lines, by the name their titles begin with.
  std::map<std::string, std::set<std::string>> lineColours;
  for (size_t i = 0; i < svg.size(); ++i) {
    if (OfClass({svg[i]}, "routine").empty()) continue;
    const std::string title = TitleOf(svg, i);
    lineColours[title.substr(0, title.find(','))].insert(svg[i].attributes.at("stroke"));
  }
  ASSERT_EQ(lineColours.size(), 10u);
  // A legend entry: the swatch, then the routine's name.
  uint32_t swatches = 0;
  for (size_t i = 1; i < svg.size(); ++i) {
    if (svg[i].name != "text" || svg[i].attributes.count("class") ||
        svg[i].text.find("RoutineOf") != 0)
      continue;
    ++swatches;
    ASSERT_EQ(svg[i - 1].name, "line") << svg[i].text;
    const std::set<std::string>& colours = lineColours[svg[i].text];
    ASSERT_EQ(colours.size(), 1u) << svg[i].text << ": one colour for both line shapes";
    EXPECT_EQ(svg[i - 1].attributes.at("stroke"), *colours.begin()) << svg[i].text;
  }
  EXPECT_EQ(swatches, 10u);
}

TEST(SweepSvg, DrawsTheRealShapesPointsInThePanelOfTheirMean) {
  RunRecord record = WideSweep(2);
  SweepRecord& sweep = *record.sweep;
  // Real line lengths at a mean that no fixed or random text has: a panel of their own.
  const uint32_t first = static_cast<uint32_t>(sweep.texts.size());
  for (const uint32_t bytes : {1024u, 73728u, 1000000u})
    sweep.texts.push_back({bytes, LineShape::kReal, 44, bytes / 44, bytes / 44});
  for (uint32_t t = first; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < 2; ++r)
      sweep.points.push_back({r, t, 1, {1, 2, 3}, sweep.texts[t].bytes * 0.05});
  }
  const std::vector<Element> svg = Elements(SweepSvg(record));
  std::set<std::string> panels;
  for (const Element& e : svg) {
    if (e.name == "text" && e.text.starts_with("lines of ")) panels.insert(e.text);
  }
  EXPECT_EQ(panels, (std::set<std::string>{"lines of 32 bytes on average",
                                           "lines of 44 bytes on average"}));
  uint32_t real = 0;
  for (size_t i = 0; i < svg.size(); ++i) {
    if (OfClass({svg[i]}, "routine").empty()) continue;
    const std::string& points = svg[i].attributes.at("points");
    EXPECT_FALSE(points.empty()) << "no line without points: " << TitleOf(svg, i);
    if (TitleOf(svg, i).ends_with(", real lengths")) {
      ++real;
      EXPECT_EQ(std::count(points.begin(), points.end(), ','), 3) << "its three sizes";
      EXPECT_EQ(svg[i].attributes.at("stroke-dasharray"), "9 3 2 3");
    }
  }
  EXPECT_EQ(real, 2u) << "one line per routine";
  const bool named = std::any_of(
      svg.begin(), svg.end(), [](const Element& e) { return e.text.starts_with("real lengths"); });
  EXPECT_TRUE(named) << "the legend names the real shape's line style";
}

TEST(SweepSvg, RendersWithRsvgConvert) {
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert is not on this system's path";
  }
  const struct {
    const char* what;
    RunRecord record;
  } cases[] = {{"two routines, a refused fit", SyntheticSweep()},
               {"the contestants", WideSweep(4)},
               {"with the peers", WideSweep(10)},
               {"more routines than colours", WideSweep(16)}};
  for (const auto& c : cases) {
    // A name of this process's own: other builds' suites may run beside this one.
    const std::string name =
        testing::TempDir() + "sweep_test_" + std::to_string(std::random_device()()) + "_" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string svgPath = name + ".svg", pngPath = name + ".png";
    {
      std::ofstream out(svgPath, std::ios::binary);
      out << SweepSvg(c.record);
    }
    ASSERT_EQ(
        std::system(
            ("rsvg-convert --format png --output '" + pngPath + "' '" + svgPath + "'").c_str()),
        0)
        << c.what;
    std::ifstream png(pngPath, std::ios::binary);
    std::string header(8, '\0');
    png.read(header.data(), 8);
    EXPECT_EQ(header, "\x89PNG\r\n\x1a\n") << c.what;
    std::remove(svgPath.c_str());
    std::remove(pngPath.c_str());
  }
}

}  // namespace
