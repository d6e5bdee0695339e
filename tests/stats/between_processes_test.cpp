// The between-process statistics: the t quantile against its table, the interval and the shift on
// small known sets, and their coverage and false-verdict rate by simulation of processes whose
// rounds share a state of their own (fixed seeds, so every run checks the same draws).
#include "stats/between_processes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "results/verdict.h"

namespace {

TEST(StudentT975, MatchesTheTable) {
  const struct {
    double degrees, t;
  } table[] = {{1, 12.7062}, {2, 4.3027},  {3, 3.1824},  {4, 2.7764},   {5, 2.5706},
               {9, 2.2622},  {10, 2.2281}, {30, 2.0423}, {2.5, 3.5747}, {1e6, 1.9600}};
  for (const auto& row : table) {
    EXPECT_NEAR(StudentT975(row.degrees), row.t, 5e-4) << row.degrees << " degrees";
  }
}

TEST(BetweenProcessInterval, IsStudentsTOnTheLogarithmsAroundTheMedian) {
  EXPECT_FALSE(BetweenProcessInterval(std::vector<double>{}));
  EXPECT_FALSE(BetweenProcessInterval(std::vector<double>{5}));
  // Logarithms 0, ln 2, ln 4: mean ln 2, standard deviation ln 2.
  const std::optional<MedianInterval> i = BetweenProcessInterval(std::vector<double>{4, 1, 2});
  ASSERT_TRUE(i);
  const double half = 4.3026527 * std::log(2.0) / std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(i->median, 2);
  EXPECT_NEAR(i->low, 2 * std::exp(-half), 1e-5);
  EXPECT_NEAR(i->high, 2 * std::exp(half), 1e-5);
  // Equal processes: no spread, so the interval is the point.
  const std::optional<MedianInterval> same = BetweenProcessInterval(std::vector<double>{3, 3, 3});
  EXPECT_DOUBLE_EQ(same->low, 3);
  EXPECT_DOUBLE_EQ(same->high, 3);
  // One slow process widens the interval but never pushes the median outside it.
  const std::optional<MedianInterval> slow =
      BetweenProcessInterval(std::vector<double>{100, 100, 101, 99, 160});
  EXPECT_DOUBLE_EQ(slow->median, 100);
  EXPECT_LT(slow->low, 100);
  EXPECT_GT(slow->high, 100);
}

TEST(BetweenProcessShift, GivesTheChangeOfGeometricMeansWithWelchsInterval) {
  EXPECT_FALSE(BetweenProcessShift(std::vector<double>{1}, std::vector<double>{1, 2}));
  // Sets that differ: 10% slower, a spread of about 1%.
  const std::vector<double> before = {100, 101, 99, 100.5, 99.5};
  const std::vector<double> slower = {110, 111.1, 108.9, 110.55, 109.45};
  const std::optional<ShiftEstimate> s = BetweenProcessShift(before, slower);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->percent, 10, 0.01);
  EXPECT_GT(s->low, 8);
  EXPECT_LT(s->high, 12);
  EXPECT_EQ(DecideVerdict(s), Verdict::kSlower);
  EXPECT_EQ(DecideVerdict(BetweenProcessShift(slower, before)), Verdict::kFaster);
  // Sets that do not: the same spread around the same centre.
  const std::optional<ShiftEstimate> same =
      BetweenProcessShift(before, std::vector<double>{100.2, 99.1, 101.3, 99.8, 100.1});
  EXPECT_LT(same->low, 0);
  EXPECT_GT(same->high, 0);
  EXPECT_EQ(DecideVerdict(same), Verdict::kNoChange);
  // Welch, not a pooled variance: one tight side and one loose side give the loose side's
  // degrees of freedom (2), so t(2) = 4.30 sets the width.
  const std::optional<ShiftEstimate> loose = BetweenProcessShift(
      std::vector<double>{100, 100, 100, 100, 100}, std::vector<double>{90, 100, 110});
  const std::vector<double> logs = {std::log(90.0), std::log(100.0), std::log(110.0)};
  const double mean = (logs[0] + logs[1] + logs[2]) / 3;
  double squares = 0;
  for (const double l : logs) squares += (l - mean) * (l - mean);
  const double half = 4.3026527 * std::sqrt(squares / 2 / 3);
  const double shift = mean - std::log(100.0);
  EXPECT_NEAR(loose->low, (std::exp(shift - half) - 1) * 100, 1e-5);
  EXPECT_NEAR(loose->high, (std::exp(shift + half) - 1) * 100, 1e-5);
}

// One process's median of `rounds` rounds: a state of its own (log-normal, sd between) shared by
// its rounds, each round with its own noise (log-normal, sd within) and now and then a slow round.
double ProcessMedian(std::mt19937_64& rng, double centre, double between, double within,
                     int rounds) {
  std::normal_distribution<double> state(0, between), noise(0, within);
  std::uniform_real_distribution<double> chance(0, 1);
  const double process = state(rng);
  std::vector<double> values;
  for (int i = 0; i < rounds; ++i) {
    const double slow = chance(rng) < 0.1 ? 0.2 : 0;  // an interrupted round
    values.push_back(centre * std::exp(process + noise(rng) + slow));
  }
  return Median(values);
}

// The interval covers the median that the process medians tend to in about 95% of runs of K = 5.
// The true median is taken from 200000 simulated processes of the same kind, since the slow
// rounds make a process median's distribution a little skewed.
TEST(BetweenProcessInterval, CoversTheMedianOfTheProcessesIn95PercentOfRuns) {
  std::mt19937_64 rng(20261224);
  const struct { double between, within; } machines[] = {{0.03, 0.01}, {0.01, 0.03}, {0.05, 0.02}};
  for (const auto& m : machines) {
    std::vector<double> many;
    for (int i = 0; i < 200000; ++i)
      many.push_back(ProcessMedian(rng, 100, m.between, m.within, 11));
    const double truth = Median(many);
    constexpr int kRuns = 4000;
    int covered = 0;
    for (int run = 0; run < kRuns; ++run) {
      std::vector<double> medians;
      for (int k = 0; k < 5; ++k)
        medians.push_back(ProcessMedian(rng, 100, m.between, m.within, 11));
      const std::optional<MedianInterval> i = BetweenProcessInterval(medians);
      covered += i->low <= truth && truth <= i->high ? 1 : 0;
    }
    const double coverage = static_cast<double>(covered) / kRuns;
    EXPECT_GT(coverage, 0.93) << "between " << m.between << ", within " << m.within;
    EXPECT_LT(coverage, 0.97) << "between " << m.between << ", within " << m.within;
  }
}

// Two identical builds, K = 5 processes each: a verdict of faster or slower in at most 5% of
// comparisons; a build 10% slower is found slower in nearly all of them.
TEST(BetweenProcessShift, SaysFasterOrSlowerForAtMost5PercentOfEqualBuilds) {
  std::mt19937_64 rng(7);
  constexpr int kRuns = 4000;
  int aaVerdicts = 0, found = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<double> a, b, slow;
    for (int k = 0; k < 5; ++k) {
      a.push_back(ProcessMedian(rng, 100, 0.03, 0.01, 11));
      b.push_back(ProcessMedian(rng, 100, 0.03, 0.01, 11));
      slow.push_back(ProcessMedian(rng, 110, 0.03, 0.01, 11));
    }
    const Verdict aa = DecideVerdict(BetweenProcessShift(a, b));
    aaVerdicts += aa == Verdict::kFaster || aa == Verdict::kSlower ? 1 : 0;
    found += DecideVerdict(BetweenProcessShift(a, slow)) == Verdict::kSlower ? 1 : 0;
  }
  EXPECT_LE(aaVerdicts, kRuns * 5 / 100);
  EXPECT_GT(found, kRuns * 95 / 100);
}

}  // namespace
