// The run's summary and its units on known records: which contestant is fastest, the others'
// ratios with their sign-test intervals, the peers it is set against, the ratio source that a
// per-process one can replace, and the nanoseconds, GB/s and sub-kilocycle text of a row.
#include "results/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "export/markdown.h"
#include "platform/platform.h"
#include "results/figures.h"

namespace {

RoutineRecord Timed(const char* name, bool contestant, std::vector<int64_t> ticks) {
  RoutineRecord r;
  r.routine = name;
  r.contestant = contestant;
  r.unit = "lines";
  r.cyclesPerCall = ticks;
  for (const int64_t t : ticks) r.kilocycles.push_back(static_cast<int32_t>(t >> 10));
  return r;
}

// Each round's ticks: base times factor, with a round-to-round drift that the per-round ratio
// cancels (every routine of a round drifts alike).
std::vector<int64_t> Rounds(double factor, const std::vector<double>& jitter) {
  const double drift[] = {1.0, 1.3, 0.9, 1.1, 1.2, 0.8, 1.05, 0.95};
  std::vector<int64_t> ticks;
  for (size_t i = 0; i < jitter.size(); ++i) {
    ticks.push_back(std::llround(10000 * drift[i] * factor * jitter[i]));
  }
  return ticks;
}

// Eight rounds: the sign-test interval of eight ratios is [lowest, highest] (P(B(8, 1/2) <= 1) is
// already over 2.5%).
RunRecord KnownRecord() {
  const std::vector<double> flat(8, 1.0);
  RunRecord record;
  record.sampleSize = 100000;
  record.repeat = 8;
  record.rounds.resize(8);
  record.tscTicksPerSecond = 2.5e9;
  record.contestants = {
      Timed("Slow", true, Rounds(3.0, {1.00, 1.02, 0.98, 1.04, 0.96, 1.03, 0.99, 1.05})),
      Timed("Fast", true, Rounds(1.0, flat)),
      Timed("Never", true, {}),
  };
  record.peers = {Timed("MemchrLf", false, Rounds(5.0, flat)),
                  Timed("LoadCeilingSse2", false, Rounds(0.8, flat)),
                  Timed("Avx512BwLf", false, Rounds(0.5, flat)),
                  Timed("Avx2Lf", false, Rounds(0.6, flat))};
  record.peers[0].memchr = true;
  record.peers[1].loadCeiling = true;
  record.peers[2].vectorBits = 512;
  record.peers[3].vectorBits = 256;
  return record;
}

TEST(SummariseRun, NamesTheFastestAndTheOthersRatiosWithTheirIntervals) {
  const std::optional<RunSummary> s = SummariseRun(KnownRecord());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fastest, "Fast");
  EXPECT_NEAR(*s->ceilingMultiple, 1.25, 1e-3);  // 1 / 0.8, the same in every round
  ASSERT_EQ(s->contestants.size(), 1u) << "the untimed contestant is left out";
  const SummaryRatio& slow = s->contestants[0];
  EXPECT_EQ(slow.routine, "Slow");
  // The per-round ratios are 3 times the jitter: sorted 0.96 0.98 0.99 1.00 1.02 1.03 1.04 1.05.
  EXPECT_NEAR(slow.median, 3 * 1.01, 1e-3);
  ASSERT_TRUE(slow.interval);
  EXPECT_NEAR(slow.interval->low, 3 * 0.96, 1e-3);
  EXPECT_NEAR(slow.interval->high, 3 * 1.05, 1e-3);
  // memchr first, then the widest vector peer (AVX-512BW over AVX2); the ceiling is not a peer
  // of the summary.
  ASSERT_EQ(s->peers.size(), 2u);
  EXPECT_EQ(s->peers[0].routine, "MemchrLf");
  EXPECT_NEAR(s->peers[0].median, 5.0, 1e-3);
  EXPECT_EQ(s->peers[1].routine, "Avx512BwLf");
  EXPECT_NEAR(s->peers[1].median, 0.5, 1e-3);
  // The fastest's median ticks over the drifting rounds: 10000 * median(drift) = 10250.
  EXPECT_DOUBLE_EQ(s->medianTicksPerCall, 10250);
  EXPECT_NEAR(*s->nanosecondsPerCall, 4100, 1e-6);  // 10250 ticks at 2.5 GHz
  EXPECT_NEAR(*s->gigabytesPerSecond, 100000.0 / 4100, 1e-9);

  const std::vector<std::string> lines = SummaryLines(*s);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "Fastest contestant: Fast, 1.25x the load ceiling (95% 1.25 to 1.25), 10250 ticks per "
            "call (4100 ns, 24.39 GB/s)");
  EXPECT_EQ(lines[1], "Slow is 3.03x slower (95% 2.88 to 3.15)");
  EXPECT_EQ(lines[2],
            "Against the peers: Fast is 5.00x faster than MemchrLf (95% 5.00 to 5.00) and 2.00x "
            "slower than Avx512BwLf (95% 2.00 to 2.00)");
  // memchr is the C runtime's, whichever this build runs on: the last line says whose.
  EXPECT_EQ(lines[3], "MemchrLf calls the memchr of " + platform::CRuntimeName() +
                          ": that ratio is the runtime's code against linebench's");
}

// A ratio source that stands in for another unit of replication: every ratio is 2, 4 or 6.
std::vector<double> FixedRatios(const RunRecord&, const RoutineRecord&, const RoutineRecord&) {
  return {2, 4, 6, 2, 4, 6};
}

TEST(SummariseRun, TakesEveryRatioFromTheGivenSource) {
  const std::optional<RunSummary> s = SummariseRun(KnownRecord(), FixedRatios);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(*s->ceilingMultiple, 4);
  EXPECT_DOUBLE_EQ(s->contestants[0].median, 4);
  ASSERT_TRUE(s->contestants[0].interval);
  EXPECT_DOUBLE_EQ(s->contestants[0].interval->low, 2);  // six values: [min, max]
  EXPECT_DOUBLE_EQ(s->contestants[0].interval->high, 6);
  for (const SummaryRatio& p : s->peers) EXPECT_DOUBLE_EQ(p.median, 4);
}

TEST(SummariseRun, HasNoneWithoutRoundsOrWithoutATimedContestant) {
  RunRecord designed = KnownRecord();
  designed.rounds.clear();  // the designed run measures once, outside any round
  EXPECT_FALSE(SummariseRun(designed));
  RunRecord untimed = KnownRecord();
  for (RoutineRecord& c : untimed.contestants) c.cyclesPerCall.clear();
  EXPECT_FALSE(SummariseRun(untimed));
  // And the designed run's Markdown has no summary either.
  EXPECT_EQ(RunRecordMarkdown(designed).find("Summary"), std::string::npos);
  EXPECT_NE(RunRecordMarkdown(KnownRecord()).find("### Summary\n\n- Fastest contestant: Fast"),
            std::string::npos);
}

TEST(SummaryLines, PutsAFactorBelowOneTheOtherWayRound) {
  RunSummary s;
  s.fastest = "A";
  s.medianTicksPerCall = 812;
  s.contestants = {{"B", 0.8, MedianInterval{0.8, 0.5, 1.25}, ""}};
  s.peers = {{"MemchrLf", 1.6, std::nullopt, ""}};
  const std::vector<std::string> lines = SummaryLines(s);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Fastest contestant: A, 812 ticks per call");
  EXPECT_EQ(lines[1], "B is 1.25x faster (95% 0.80 to 2.00)");
  EXPECT_EQ(lines[2], "Against the peers: A is 1.60x faster than MemchrLf");
}

TEST(DeriveFigures, GivesNanosecondsAndGigabytesPerSecondAtTheMeasuredRate) {
  RunRecord record;
  record.sampleSize = 41438;
  const RoutineRecord r = Timed("r", true, {2000, 2600, 2200});
  EXPECT_FALSE(DeriveFigures(record, r).nanosecondsPerCall) << "no rate, no nanoseconds";
  record.tscTicksPerSecond = 2.2e9;
  const RoutineFigures f = DeriveFigures(record, r);
  EXPECT_DOUBLE_EQ(*f.medianTicksPerCall, 2200);
  EXPECT_NEAR(*f.nanosecondsPerCall, 1000, 1e-9);
  EXPECT_NEAR(*f.gigabytesPerSecond, 41.438, 1e-9);  // 41438 bytes per microsecond
  EXPECT_FALSE(GigabytesPerSecond(100, 0.0));
}

TEST(KilocyclesOf, GivesSubKilocycleMediansTheirDecimals) {
  const struct {
    std::vector<int64_t> ticks;
    const char *minimum, *median, *spread;
  } cases[] = {
      {{612, 700, 650}, "0.60", "0.63", "1.14"},  // whole kilocycles would read 0, 0, "-"
      {{0, 900}, "0.00", "0.44", "-"},
      {{10000, 11000, 9000}, "8.79", "9.77", "1.22"},  // just under 10 kilocycles
      {{20480, 21504, 22528}, "20", "21", "1.10"},     // whole kilocycles from 10 up
  };
  for (const auto& c : cases) {
    const KilocycleText k = KilocyclesOf(Timed("r", true, c.ticks));
    EXPECT_EQ(k.minimum, c.minimum) << c.ticks[0];
    EXPECT_EQ(k.median, c.median) << c.ticks[0];
    EXPECT_EQ(k.spread, c.spread) << c.ticks[0];
  }
}

}  // namespace

TEST(SummariseRun, TakesItsRatiosPerProcessInARunOfFreshProcesses) {
  // Six kept processes, each a different state of the machine (the drift), in which the second
  // contestant is 2.02 times as slow as the first; a failed process and one of the other build
  // are left out. The pooled rounds are paired across processes (the slow one's in reverse), as
  // rounds of different processes are: only ratios per process are all 2.02.
  RunRecord record;
  record.sampleSize = 1000;
  record.repeat = 2;
  record.contestants = {Timed("fast", true, {}), Timed("slow", true, {})};
  const double drift[] = {1.0, 1.4, 0.8, 1.2, 0.9, 1.1};
  for (uint32_t i = 0; i < 8; ++i) {
    ProcessRecord p;
    p.number = i + 1;
    p.otherBuild = i == 7;
    if (i == 6) p.failure = "killed";
    const double d = drift[i % 6];
    const auto ticks = [&](double factor) {
      return std::vector<int64_t>{std::llround(1000 * d * factor), std::llround(1010 * d * factor)};
    };
    p.routines = {Timed("fast", true, ticks(i == 7 ? 5 : 1)), Timed("slow", true, ticks(2.02))};
    for (RoutineRecord& r : record.contestants) {
      if (!p.Kept() || p.otherBuild) continue;
      const std::vector<int64_t> t = r.routine == "fast" ? ticks(1) : ticks(2.02);
      r.cyclesPerCall.insert(r.cyclesPerCall.end(), t.begin(), t.end());
    }
    record.processes.push_back(p);
  }
  std::reverse(record.contestants[1].cyclesPerCall.begin(),
               record.contestants[1].cyclesPerCall.end());
  record.rounds.resize(12);
  const std::vector<double> ratios =
      PerProcessRatios(record, record.contestants[1], record.contestants[0]);
  ASSERT_EQ(ratios.size(), 6u) << "the failed process and the other build's are left out";
  for (const double r : ratios) EXPECT_NEAR(r, 2.02, 1e-3);
  const std::optional<RunSummary> s = SummariseRun(record);
  ASSERT_TRUE(s);
  // One figure per routine: the summary's is the row's, the median of the process medians.
  const RoutineFigures row = DeriveFigures(record, record.contestants[0]);
  EXPECT_EQ(s->medianTicksPerCall, *row.medianTicksPerCall);
  EXPECT_EQ(s->ceilingMultiple, row.ceilingMultiple);
  ASSERT_EQ(s->contestants.size(), 1u);
  EXPECT_NEAR(s->contestants[0].median, 2.02, 1e-3);
  ASSERT_TRUE(s->contestants[0].interval) << "six processes give a sign-test interval";
  EXPECT_NEAR(s->contestants[0].interval->low, 2.02, 1e-3) << "the ratios are the processes'";
  EXPECT_NEAR(s->contestants[0].interval->high, 2.02, 1e-3) << "the ratios are the processes'";
}
