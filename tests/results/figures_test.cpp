// The statistics of --repeat from known inputs.
#include "results/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "results/cache_edge.h"

namespace {

TEST(Summarise, GivesMinimumMedianMaximumAndSpread) {
  // Spread is the maximum over the minimum, 30 / 10 = 3 in the second case, so it has no meaning
  // when the minimum is zero or negative.
  constexpr std::optional<double> kNone;
  const struct {
    const char* what;
    std::vector<int64_t> values;
    int64_t minimum;
    double median;
    // The last case adds up to more than an int64_t can hold if the middle two are summed before
    // halving. Its exact median, INT64_MAX - 1, and INT64_MAX both round to 2^63 as a double,
    // which is why the cast gives the expected value and the spread is exactly 1.
    int64_t maximum;
    std::optional<double> spread;
  } cases[] = {
      {"one value", {5}, 5, 5, 5, 1.0},
      {"odd count, unsorted", {30, 10, 20}, 10, 20, 30, 3.0},
      {"even count: mean of the middle two", {4, 1, 3, 2}, 1, 2.5, 4, 4.0},
      {"repeated values", {7, 9, 7, 7}, 7, 7, 9, 9.0 / 7},
      {"a zero minimum has no spread", {0, 5}, 0, 2.5, 5, kNone},
      {"nor has a negative one", {-3, 4, 6}, -3, 4, 6, kNone},
      {"no values", {}, 0, 0, 0, kNone},
      {"the middle two near the top do not overflow",
       {INT64_MAX, INT64_MAX - 2},
       INT64_MAX - 2,
       static_cast<double>(INT64_MAX),
       INT64_MAX,
       1.0},
  };
  for (const auto& c : cases) {
    const RepeatStatistics s = Summarise(std::span<const int64_t>(c.values));
    EXPECT_EQ(s.minimum, c.minimum) << c.what;
    EXPECT_DOUBLE_EQ(s.median, c.median) << c.what;
    EXPECT_EQ(s.maximum, c.maximum) << c.what;
    // Fatal, so that the dereference below never meets an empty spread when the two sides
    // disagree.
    ASSERT_EQ(s.spread.has_value(), c.spread.has_value()) << c.what;
    if (c.spread) {
      EXPECT_DOUBLE_EQ(*s.spread, *c.spread) << c.what;
    }
  }
}

}  // namespace

namespace {

// A record of one contestant and the load ceiling over the given rounds of cycles per call.
RunRecord RecordOf(std::vector<int64_t> contestant, std::vector<int64_t> ceiling) {
  // Both lists should have the same length, since round i of the contestant is divided by round i
  // of the ceiling. The number of rounds is taken from the contestant.
  RunRecord record;
  record.sampleSize = 1000;
  record.repeat = static_cast<uint32_t>(contestant.size());
  RoutineRecord c;
  c.routine = "c";
  // The flag says that the routine makes the same loads as the ceiling. The 0.97 rule rests on it:
  // a routine that does the same loads should not come out clearly cheaper than they do.
  c.contestant = c.makesCeilingLoads = true;
  c.cyclesPerCall = contestant;
  c.migrated.assign(contestant.size(), false);
  RoutineRecord l;
  l.routine = "ceiling";
  l.loadCeiling = l.makesCeilingLoads = true;
  l.cyclesPerCall = ceiling;
  l.migrated.assign(ceiling.size(), false);
  // The tests below reach these two as contestants[0] and peers[0].
  record.contestants.push_back(c);
  record.peers.push_back(l);
  return record;
}

TEST(DeriveFigures, TakesTheMultiplePerRoundAndMarksWhatCannotBeTrusted) {
  const struct {
    const char* what;
    std::vector<int64_t> contestant, ceiling;
    // The median of the multiples of each round, not the ratio of two medians. In the first case
    // 110 / 100 and 165 / 150 are both 1.10. In the second the middle two are 1.10 and 1.11, so
    // the result is 1.105, inside the tolerance of 0.01.
    double multiple;
    // Being below the ceiling is enough to make a row unstable: six equal rounds of 95 do not vary
    // at all and are still marked.
    bool unstable, belowCeiling;
  } cases[] = {
      // The machine slows by half in the middle rounds: the per-round multiple does not move,
      // though the raw cycles (err 33%) mark the row unstable.
      {"a drift that the per-round multiple cancels",
       {110, 110, 165, 165, 165, 110},
       {100, 100, 150, 150, 150, 100},
       1.10,
       true,
       false},
      {"steady rounds",
       {110, 111, 109, 110, 110, 112},
       {100, 100, 100, 101, 99, 100},
       1.10,
       false,
       false},
      {"below 0.97x the ceiling whose loads it makes, though steady",
       {95, 95, 95, 95, 95, 95},
       {100, 100, 100, 100, 100, 100},
       0.95,
       true,
       true},
      {"one round: no err%, still the 0.97 rule", {90}, {100}, 0.90, true, true},
  };
  for (const auto& c : cases) {
    const RunRecord record = RecordOf(c.contestant, c.ceiling);
    const RoutineFigures f = DeriveFigures(record, record.contestants[0]);
    ASSERT_TRUE(f.ceilingMultiple) << c.what;
    EXPECT_NEAR(*f.ceilingMultiple, c.multiple, 0.01) << c.what;
    EXPECT_EQ(f.unstable, c.unstable) << c.what;
    EXPECT_EQ(f.belowCeiling, c.belowCeiling) << c.what;
    // The ceiling measured against itself is 1.00 in each round, so it must not be marked, even in
    // the cases where the contestant is.
    EXPECT_FALSE(DeriveFigures(record, record.peers[0]).belowCeiling) << c.what << ": ceiling";
  }
}

TEST(DeriveFigures, GivesErrFromTwoRoundsAndNeverANegativeCostPerByte) {
  const struct {
    const char* what;
    std::vector<int64_t> cycles;
    // Both figures start from the median. For 2000 and 2100 it is 2050, so each round lies 50
    // away, and 2050 cycles over 1000 bytes are 2.05 per byte. For the negative rounds the median
    // is -40: the cost becomes 0 and, with no positive figure to divide by, err% is absent.
    std::optional<double> errPercent, cyclesPerByte;  // over a 1000-byte sample
  } cases[] = {
      {"one round has no err%", {2000}, std::nullopt, 2.0},
      {"two rounds have one: 50 of 2050 each way", {2000, 2100}, 50.0 / 2050 * 100, 2.05},
      {"noise made every round negative: the cost counts as zero",
       {-40, -30, -50},
       std::nullopt,
       0.0},
  };
  for (const auto& c : cases) {
    // No ceiling is added: the cost per byte needs only the cycles and the sample size.
    RunRecord record;
    record.sampleSize = 1000;
    RoutineRecord r;
    r.cyclesPerCall = c.cycles;
    r.migrated.assign(c.cycles.size(), false);
    record.contestants.push_back(r);
    const RoutineFigures f = DeriveFigures(record, record.contestants[0]);
    ASSERT_EQ(f.errPercent.has_value(), c.errPercent.has_value()) << c.what;
    if (c.errPercent) {
      EXPECT_DOUBLE_EQ(*f.errPercent, *c.errPercent) << c.what;
    }
    ASSERT_TRUE(f.cyclesPerByte) << c.what;
    EXPECT_DOUBLE_EQ(*f.cyclesPerByte, *c.cyclesPerByte) << c.what;
  }
}

TEST(SummariseCalibrations, SaysWhenTheCalibrationsAreMoreThanFivePercentApart) {
  const struct {
    const char* what;
    // The limit applies to the largest against the smallest of those present: 1.049 over 1.00 is
    // 4.9% and agrees, 1.051 is 5.1% and does not. A missing one is passed over, not taken as
    // zero.
    std::optional<double> before, round, after;
    bool disagree;
  } cases[] = {
      {"within 5%", 1.00, 1.02, 1.049, false},
      {"just over 5%", 1.00, 1.02, 1.051, true},
      {"40% apart", 1.00, 1.2, 1.40, true},
      {"one refused: the others decide", std::nullopt, 1.0, 1.03, false},
  };
  for (const auto& c : cases) {
    RunRecord record;
    record.calibrationBefore = c.before;
    record.calibrationAfter = c.after;
    // The order of the routines stays empty, as only the calibration of the round matters here.
    record.rounds.push_back({{}, c.round});
    const std::optional<CalibrationSummary> s = SummariseCalibrations(record);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->disagree, c.disagree) << c.what;
  }
}

// Scripts read these tokens, so a rounded zero must neither show "-0.0" nor lose its sign.
TEST(FormatFixed, RoundsAndSignsAsTheReportPrintsThem) {
  struct Case {
    double value;
    std::string fixed, percent;
  };
  // 1.25 is exact in binary, so it is a true tie and goes to the even digit, 1.2. A value that
  // rounds to zero takes no minus but keeps the plus in the percent form, while -0.05001 is just
  // far enough from zero to print as -0.1. NaN prints as a dash.
  const Case cases[] = {
      {1.25, "1.2", "+1.2%"},   {-3.46, "-3.5", "-3.5%"}, {0.0, "0.0", "+0.0%"},
      {-0.04, "0.0", "+0.0%"},  {0.04, "0.0", "+0.0%"},   {-0.05001, "-0.1", "-0.1%"},
      {std::nan(""), "-", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, 1), c.fixed) << c.value;
    EXPECT_EQ(FormatSignedPercent(c.value), c.percent) << c.value;
  }
  // An absent figure prints the same dash as NaN.
  EXPECT_EQ(FormatFixed(std::nullopt, 2), "-");
}

}  // namespace

TEST(CacheEdge, FindsTheLevelWithinAQuarterOfTheSample) {
  // This machine: 48 KiB L1 data, 1 MiB L2, 32 MiB L3.
  const std::vector<CacheRecord> zen5 = {
      {1, "data", 49152, 64, 2}, {2, "unified", 1048576, 64, 2}, {3, "unified", 33554432, 64, 16}};
  // Both ends of the band belong to it. For the L2 of 1048576 bytes they are 786432 and 1310720,
  // and one byte beyond either is at no edge. 200000 is past the L1's band, which ends at 61440,
  // and short of the L2's.
  const struct {
    const char* what;
    uint64_t sample;
    std::vector<CacheRecord> caches;
    uint32_t level;   // 0: at no edge
    // Halfway between the size of the level below and that of the edge, (49152 + 1048576) / 2 =
    // 548864 for the L2. The first level has none below, so half its own size is taken.
    uint32_t inside;  // the size compared inside the level below; 0: none
  } cases[] = {
      {"the default 999000 bytes, just under the L2", 999000, zen5, 2, (49152 + 1048576) / 2},
      {"three quarters of the L2: still its edge", 786432, zen5, 2, (49152 + 1048576) / 2},
      {"a byte less is clear of it", 786431, zen5, 0, 0},
      {"a quarter past the L2", 1310720, zen5, 2, (49152 + 1048576) / 2},
      {"a byte more is clear of it", 1310721, zen5, 0, 0},
      {"near the L1: half of it, with no level below", 40000, zen5, 1, 24576},
      {"at the L3", 30000000, zen5, 3, (1048576 + 33554432) / 2},
      {"between the levels", 200000, zen5, 0, 0},
      {"no levels reported", 999000, {}, 0, 0},
      {"an empty sample", 0, zen5, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<CacheRecord> edge = CacheEdge(c.sample, c.caches);
    // Level 0 stands for no edge, which works because the levels in these records start at 1.
    EXPECT_EQ(edge ? edge->level : 0, c.level) << c.what;
    EXPECT_EQ(InLevelSize(c.sample, c.caches).value_or(0), c.inside) << c.what;
  }
  EXPECT_EQ(CacheEdgeText(999000, zen5[1]),
            "the sample's 999000 bytes lie within 25% of the 1 MiB L2 cache: figures there "
            "depend most on where its pages land");
  EXPECT_NE(CacheEdgeText(40000, zen5[0]).find(" 48 KiB L1 "), std::string::npos);
  // A cache of a size that is no whole number of MiB is named in KiB, not rounded down.
  EXPECT_NE(CacheEdgeText(1200000, {2, "unified", 1310720, 64, 0}).find(" 1280 KiB L2 "),
            std::string::npos);
}

TEST(DeriveFigures, TakesTheHigherOfTwoCeilingsRoundByRoundAsTheBound) {
  const struct {
    const char* what;
    std::vector<int64_t> contestant, load, compute;
    const char* bound;
    // The bound divides by the higher ceiling of each round. In the last case that is 100 in all
    // five, so 110 / 100 gives 1.10. The compute multiple uses its own ceiling alone: three rounds
    // of 110 / 90 and two of 110 / 100 have a median of 1.22.
    double boundMultiple, computeMultiple;
  } cases[] = {
      {"loads cost more than the instructions",
       {120, 120, 120, 120, 120, 120},
       {100, 100, 100, 100, 100, 100},
       {80, 80, 80, 80, 80, 80},
       "load ceiling",
       1.20,
       1.50},
      {"the instructions cost more than the loads",
       {120, 120, 120, 120, 120, 120},
       {80, 80, 80, 80, 80, 80},
       {100, 100, 100, 100, 100, 100},
       "compute ceiling",
       1.20,
       1.20},
      // Per round, the higher ceiling changes: the bound is the higher of each round, and its
      // name the one that is higher in most rounds.
      {"the higher ceiling changes from round to round",
       {110, 110, 110, 110, 110},
       {100, 90, 100, 90, 100},
       {90, 100, 90, 100, 90},
       "load ceiling",
       1.10,
       1.22},
  };
  for (const auto& c : cases) {
    RunRecord record = RecordOf(c.contestant, c.load);
    // The name has to equal ceilingOf below, since that is what ties a compute ceiling to the
    // routine it models.
    record.contestants[0].routine = "orenv";
    RoutineRecord compute;
    compute.routine = "alu";
    compute.computeCeiling = true;
    compute.ceilingOf = "orenv";
    compute.cyclesPerCall = c.compute;
    record.peers.push_back(compute);
    const RoutineFigures f = DeriveFigures(record, record.contestants[0]);
    // Fatal, because a null bound means there is no multiple to dereference either.
    ASSERT_NE(f.bound, nullptr) << c.what;
    EXPECT_STREQ(f.bound, c.bound) << c.what;
    EXPECT_NEAR(*f.boundMultiple, c.boundMultiple, 0.005) << c.what;
    EXPECT_NEAR(*f.computeMultiple, c.computeMultiple, 0.005) << c.what;
    // The ceilings themselves, and a routine the compute ceiling does not model, have no bound.
    EXPECT_EQ(DeriveFigures(record, record.peers[0]).bound, nullptr) << c.what;
    // The new name breaks the tie to the compute ceiling, and with it the bound goes, though the
    // load ceiling is still in the record. This changes the record, so it comes after the checks
    // on the figures.
    record.contestants[0].routine = "another";
    EXPECT_EQ(DeriveFigures(record, record.contestants[0]).bound, nullptr) << c.what;
  }
}
