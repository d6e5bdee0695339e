// The paired-rounds estimator: a pair's median of per-round log ratios and Student's t between
// pairs on small known sets, then a simulation (fixed seeds, so every run checks the same draws)
// of paired children with a process state each, a placement drawn per child, and a slow machine
// state that neighbouring rounds share, for the interval's coverage, the false verdicts of two
// equal builds and the power to find a 5% change.
#include "stats/paired_rounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "results/verdict.h"

namespace {

TEST(PairLogRatio, IsTheMedianOfTheRoundsLogRatios) {
  const struct {
    const char* what;
    std::vector<double> base, changed;
    std::optional<double> ratio;  // as a ratio, exp of the log
  } cases[] = {
      {"no rounds", {}, {}, std::nullopt},
      {"one round", {100}, {110}, 1.1},
      // Ratios 1.1, 1.2, 2.0 (a slow moment on one couple): the median ignores the 2.0.
      {"a slow couple ignored", {100, 100, 100}, {110, 120, 200}, 1.2},
      {"an even count: the mean of the middle logarithms", {1, 1}, {2, 8}, 4},
      {"a round not above zero left out", {100, 0, 100}, {110, 50, 110}, 1.1},
      {"the longer side's tail ignored", {100, 100}, {90, 90, 500}, 0.9},
      {"nothing above zero", {0, -1}, {1, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> r = PairLogRatio(c.base, c.changed);
    ASSERT_EQ(r.has_value(), c.ratio.has_value()) << c.what;
    if (r) {
      EXPECT_NEAR(std::exp(*r), *c.ratio, 1e-12) << c.what;
    }
  }
}

TEST(PairedChange, IsStudentsTOnThePairsLogRatios) {
  EXPECT_FALSE(PairedChange(std::vector<double>{}));
  EXPECT_FALSE(PairedChange(std::vector<double>{0.1}));
  // Log ratios 0, 0.1, 0.2: mean 0.1, standard deviation 0.1, t(2) = 4.3027.
  const std::optional<ShiftEstimate> c = PairedChange(std::vector<double>{0.2, 0, 0.1});
  ASSERT_TRUE(c);
  const double half = 4.3026527 * 0.1 / std::sqrt(3.0);
  EXPECT_NEAR(c->percent, (std::exp(0.1) - 1) * 100, 1e-9);
  EXPECT_NEAR(c->low, (std::exp(0.1 - half) - 1) * 100, 1e-4);
  EXPECT_NEAR(c->high, (std::exp(0.1 + half) - 1) * 100, 1e-4);
  // Equal pairs: no spread, the interval is the point.
  const std::optional<ShiftEstimate> same = PairedChange(std::vector<double>{0.05, 0.05, 0.05});
  EXPECT_DOUBLE_EQ(same->low, same->percent);
  EXPECT_DOUBLE_EQ(same->high, same->percent);
}

// How the simulated machine moves a round's logarithm of ticks per call.
struct Noise {
  double process;    // standard deviation of a child's own state (its pages, its frequency)
  double placement;  // the scale of the four placements' effects: 0, +2, -1, +1 times this
  double round;      // standard deviation of one round's own noise
  double slowShare;  // the share of rounds in the slow machine state (+30%, about 6 rounds long)
};

// One simulated comparison: `pairs` pairs of children, `rounds` rounds each, the changed build
// `change` (a ratio) slower. Within a pair the children alternate couple by couple (A B, then
// B A) through one machine whose slow state lasts several rounds, so that it often covers both
// rounds of a couple and sometimes only one. Returns the change with its interval.
std::optional<ShiftEstimate> SimulatedComparison(std::mt19937_64& rng, const Noise& noise,
                                                 double change, int pairs, int rounds) {
  std::normal_distribution<double> unit(0, 1);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::uniform_int_distribution<int> placementOf(0, 3);
  const double placements[4] = {0, 2, -1, 1};
  std::vector<double> estimates;
  for (int p = 0; p < pairs; ++p) {
    // Each child's state: its process state plus the effect of the placement drawn for it.
    double state[2];
    for (double& s : state)
      s = noise.process * unit(rng) + noise.placement * placements[placementOf(rng)];
    // The slow state, a two-state chain: it enters with a probability that gives slowShare of
    // rounds and leaves with 1/6 per round.
    const double leave = 1.0 / 6, enter = leave * noise.slowShare / (1 - noise.slowShare);
    bool slow = uniform(rng) < noise.slowShare;
    std::vector<double> figures[2];
    for (int couple = 0; couple < rounds; ++couple) {
      for (int turn = 0; turn < 2; ++turn) {
        const int child = (couple % 2 == 0) == (turn == 0) ? 0 : 1;
        slow = slow ? uniform(rng) >= leave : uniform(rng) < enter;
        const double log = std::log(child == 1 ? change : 1.0) + state[child] +
                           (slow ? std::log(1.3) : 0) + noise.round * unit(rng);
        figures[child].push_back(100 * std::exp(log));
      }
    }
    estimates.push_back(*PairLogRatio(figures[0], figures[1]));
  }
  return PairedChange(estimates);
}

// Noise as measured inside a cache level on a shared machine: processes 1% apart, placements
// moving a routine by up to 2%, rounds 1% apart, a slow state a tenth of the time.
constexpr Noise kRealistic = {0.01, 0.01, 0.01, 0.1};
constexpr int kPairs = 10, kRounds = 11, kRuns = 2000;

TEST(PairedChange, CoversTheTrueChangeIn95PercentOfSimulatedComparisons) {
  const Noise models[] = {
      kRealistic,
      {0.03, 0.02, 0.01, 0.1},    // processes and placements the main spread
      {0.005, 0.005, 0.05, 0.3},  // rounds noisy and the machine often slow
      {0.02, 0.0, 0.02, 0.0},     // a process state alone
  };
  std::mt19937_64 rng(25);
  for (const Noise& m : models) {
    int covered = 0;
    for (int run = 0; run < kRuns; ++run) {
      const std::optional<ShiftEstimate> c = SimulatedComparison(rng, m, 1.04, kPairs, kRounds);
      covered += c->low <= 4 && 4 <= c->high ? 1 : 0;
    }
    const double coverage = static_cast<double>(covered) / kRuns;
    EXPECT_GT(coverage, 0.93) << "process " << m.process << ", placement " << m.placement;
    EXPECT_LT(coverage, 0.97) << "process " << m.process << ", placement " << m.placement;
  }
}

// At the realistic noise: two equal builds get faster or slower in at most 5% of comparisons; a
// 5% change is found slower in at least 90% and never called no change.
TEST(PairedChange, FindsA5PercentChangeAndRarelyOneThatIsNotThere) {
  std::mt19937_64 rng(26);
  int aaVerdicts = 0, found5 = 0, noChange5 = 0, found3 = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Verdict aa = DecideVerdict(SimulatedComparison(rng, kRealistic, 1.0, kPairs, kRounds));
    aaVerdicts += aa == Verdict::kFaster || aa == Verdict::kSlower ? 1 : 0;
    const Verdict five = DecideVerdict(SimulatedComparison(rng, kRealistic, 1.05, kPairs, kRounds));
    found5 += five == Verdict::kSlower ? 1 : 0;
    noChange5 += five == Verdict::kNoChange ? 1 : 0;
    const Verdict three =
        DecideVerdict(SimulatedComparison(rng, kRealistic, 1.03, kPairs, kRounds));
    found3 += three == Verdict::kSlower ? 1 : 0;
  }
  EXPECT_LE(aaVerdicts, kRuns * 5 / 100);
  EXPECT_GE(found5, kRuns * 90 / 100);
  EXPECT_EQ(noChange5, 0);
  EXPECT_GE(found3, kRuns * 70 / 100);
  std::printf(
      "simulated, %d pairs of %d rounds: A/A %.1f%% faster/slower, +5%% found %.1f%%, "
      "+3%% found %.1f%%\n",
      kPairs, kRounds, 100.0 * aaVerdicts / kRuns, 100.0 * found5 / kRuns, 100.0 * found3 / kRuns);
}

}  // namespace
