// The statistics on known tables: the sign-test interval of a median, err%, the Mann-Whitney
// ranks, and the compare verdict on round sets that differ and on ones that do not.
#include "stats/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "results/verdict.h"

namespace {

TEST(SignTestRank, MatchesTheBinomialTable) {
  // k with P(Binomial(n, 1/2) <= k-1) <= 0.025 < P(... <= k): the published sign-test table.
  const struct {
    unsigned n, k;
  } cases[] = {{0, 0}, {1, 0},  {5, 0},  {6, 1},  {8, 1},
               {9, 2}, {10, 2}, {11, 2}, {20, 6}, {100, 40}};
  for (const auto& c : cases) EXPECT_EQ(SignTestRank(c.n), c.k) << "n = " << c.n;
}

TEST(MedianWithInterval, TakesTheOrderStatisticsOfTheRank) {
  const struct {
    const char* what;
    std::vector<double> values;
    std::optional<MedianInterval> expected;
  } cases[] = {
      {"five values: too few for 95%", {1, 2, 3, 4, 5}, std::nullopt},
      {"six values: the extremes", {6, 1, 5, 2, 4, 3}, MedianInterval{3.5, 1, 6}},
      {"eleven unsorted: the 2nd and 10th",
       {9, 1, 11, 3, 7, 5, 2, 10, 4, 8, 6},
       MedianInterval{6, 2, 10}},
      {"an outlier moves no end by more than a rank",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1e9},
       MedianInterval{6, 2, 10}},
  };
  for (const auto& c : cases) {
    const std::optional<MedianInterval> got = MedianWithInterval(c.values);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->median, c.expected->median) << c.what;
    EXPECT_DOUBLE_EQ(got->low, c.expected->low) << c.what;
    EXPECT_DOUBLE_EQ(got->high, c.expected->high) << c.what;
  }
}

TEST(ErrPercent, IsTheMedianAbsolutePercentDeviation) {
  const struct {
    const char* what;
    std::vector<double> values;
    std::optional<double> expected;
  } cases[] = {
      {"deviations 0, 2, 2, 10, 10 of 100", {100, 102, 98, 110, 90}, 2.0},
      {"one wild round does not move it", {100, 101, 99, 100, 1000}, 1.0},
      {"all equal", {7, 7, 7}, 0.0},
      {"no values", {}, std::nullopt},
      {"a median of zero has no percent", {0, 0, 5}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> got = ErrPercent(c.values);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << c.what;
    }
  }
}

TEST(MannWhitneyRank, MatchesTheTableOfCriticalValues) {
  // k = the two-sided 5% critical value of U plus one.
  const struct {
    unsigned m, n, k;
  } cases[] = {{3, 3, 0}, {4, 4, 1}, {3, 5, 1}, {5, 5, 3}, {6, 6, 6}, {10, 10, 24}, {11, 11, 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(MannWhitneyRank(c.m, c.n), c.k) << c.m << " x " << c.n;
  }
  // Beyond the exact range (m * n > 2500) the normal approximation: 51 x 51 is 1008 exactly.
  EXPECT_NEAR(MannWhitneyRank(51, 51), 1008, 2);
  // At 1000 x 1000 (two runs of --repeat 1000) the variance's m + n + 1 is worth 7 ranks against
  // m + n: floor(500000 - 1.959964 * sqrt(10^6 * 2001 / 12)) = 474690.
  EXPECT_NEAR(MannWhitneyRank(1000, 1000), 474690, 1);
}

TEST(HodgesLehmannShift, TakesTheEndsAtTheMannWhitneyRanksOfThePairwiseDifferences) {
  // 6 x 6 rounds: 36 differences, k = 6, so the interval is the 6th lowest and the 6th highest
  // (indices 5 and 30 of the sorted differences), computed here from the definition.
  const std::vector<double> before = {100, 103, 98, 101, 97, 104},
                            after = {108, 111, 104, 109, 107, 115};
  std::vector<double> logs;
  for (double b : before) {
    for (double a : after) logs.push_back(std::log(a / b));
  }
  std::sort(logs.begin(), logs.end());
  const auto percent = [](double d) { return (std::exp(d) - 1) * 100; };
  const std::optional<ShiftEstimate> shift = HodgesLehmannShift(before, after);
  ASSERT_TRUE(shift);
  EXPECT_NEAR(shift->percent, percent((logs[17] + logs[18]) / 2), 1e-9);
  EXPECT_NEAR(shift->low, percent(logs[5]), 1e-9);
  EXPECT_NEAR(shift->high, percent(logs[30]), 1e-9);
  // Swapping the sides mirrors the interval: each end of one is the other's opposite end.
  const std::optional<ShiftEstimate> back = HodgesLehmannShift(after, before);
  ASSERT_TRUE(back);
  EXPECT_NEAR(std::log1p(back->low / 100), -std::log1p(shift->high / 100), 1e-12);
  EXPECT_NEAR(std::log1p(back->high / 100), -std::log1p(shift->low / 100), 1e-12);
}

// Eleven rounds around `level`, with a spread of a few percent (times `scale`) in an order of
// their own.
std::vector<double> Rounds(double level, double scale = 1) {
  const double noise[] = {0.00, 0.03, -0.02, 0.01, -0.03, 0.02, -0.01, 0.04, -0.04, 0.015, -0.015};
  std::vector<double> values;
  for (double n : noise) values.push_back(level * (1 + n * scale));
  return values;
}

std::vector<double> Reversed(std::vector<double> values) {
  return {values.rbegin(), values.rend()};
}

TEST(HodgesLehmannShift, GivesTheVerdictsOfItsIntervals) {
  const struct {
    const char* what;
    std::vector<double> before, after;
    Verdict verdict;
    double percent;  // the Hodges-Lehmann change, to within 0.5
  } cases[] = {
      {"10% slower", Rounds(100), Rounds(110), Verdict::kSlower, 10},
      {"10% faster", Rounds(100), Rounds(90), Verdict::kFaster, -10},
      // Rounds 5% apart: the intervals reach past 2%, so they cannot show the change is under it.
      {"the same rounds reordered", Rounds(100), Reversed(Rounds(100)), Verdict::kCantTell, 0},
      {"1% slower, the rounds too spread to show it", Rounds(100), Rounds(101), Verdict::kCantTell,
       1},
      // Rounds within 0.2% of each other: the interval (0.9% to 1.1%) excludes zero, and the
      // change is still under 2%.
      {"a clear 1% slower is still no change", Rounds(100, 0.05), Rounds(101, 0.05),
       Verdict::kNoChange, 1},
      {"a clear 1% faster is still no change", Rounds(101, 0.05), Rounds(100, 0.05),
       Verdict::kNoChange, -1},
      // Rounds 12% apart: the interval of a 3% change runs from -10% to +4.5%, across zero.
      {"3% faster within the noise", Rounds(100, 3), Rounds(97, 3), Verdict::kCantTell, -3},
      {"3% slower within the noise", Rounds(97, 3), Rounds(100, 3), Verdict::kCantTell, 3},
  };
  for (const auto& c : cases) {
    const std::optional<ShiftEstimate> shift = HodgesLehmannShift(c.before, c.after);
    ASSERT_TRUE(shift) << c.what;
    EXPECT_NEAR(shift->percent, c.percent, 0.5) << c.what;
    EXPECT_LE(shift->low, shift->percent) << c.what;
    EXPECT_GE(shift->high, shift->percent) << c.what;
    EXPECT_EQ(DecideVerdict(shift), c.verdict) << c.what;
  }
  // A 10% change measured in three rounds each: no interval, so no verdict either way, and not
  // "no change" either.
  const std::vector<double> three = {100, 101, 99}, slower = {110, 111, 109};
  EXPECT_FALSE(HodgesLehmannShift(three, slower));
  EXPECT_EQ(DecideVerdict(std::nullopt), Verdict::kCantTell);
}

}  // namespace
