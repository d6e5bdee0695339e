// Runs measured in fresh processes: a child's record read back from its JSON, the figures of a
// routine combined over processes of known medians, the comparison of process sets that differ
// and of sets that do not, and the processes' survival through the saved run of --compare.
#include "measure/processes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "export/csv.h"
#include "export/json_writer.h"
#include "export/markdown.h"
#include "measure/paired.h"
#include "record/saved_run_reader.h"
#include "results/comparison.h"
#include "results/figures.h"
#include "routine_fixture.h"
#include "stats/between_processes.h"

namespace {

// One process's record: a contestant at `scale` times the ceiling's 1000 cycles in each of three
// rounds (the rounds around it 2% apart), and the ceiling.
ProcessRecord Process(uint32_t number, double scale, bool other = false) {
  ProcessRecord p;
  p.number = number;
  p.otherBuild = other;
  p.version = "1.1.0";
  p.sampleSize = 4096;
  const auto cycles = [](double c) {
    return std::vector<int64_t>{std::llround(c * 0.98), std::llround(c), std::llround(c * 1.02)};
  };
  p.routines = {Routine("first", true, false, cycles(1000 * scale)),
                Routine("ceiling", false, true, {1000, 1000, 1000})};
  p.rounds = {{{0, 1}, 1.25}, {{1, 0}, 1.25}, {{0, 1}, std::nullopt}};
  p.pinning = {true, 3, ""};
  p.coreClockPerTsc = 1.25;
  return p;
}

TEST(ProcessRecord, IsReadBackFromTheChildsJson) {
  // A child's record is the --json of a run in its own process.
  const ProcessRecord child = Process(1, 2.0);
  RunRecord record = RunOf({});
  record.contestants[0] = child.routines[0];
  record.peers[0] = child.routines[1];
  record.rounds = child.rounds;
  record.pinning = child.pinning;
  record.coreClockPerTsc = 1.25;
  ProcessRecord read;
  std::string reason;
  ASSERT_TRUE(ReadProcessRecord(RunRecordJson(record), read, reason)) << reason;
  EXPECT_EQ(read.sampleSize, 4096u);
  ASSERT_EQ(read.routines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.routines[i].routine, child.routines[i].routine);
    EXPECT_EQ(read.routines[i].cyclesPerCall, child.routines[i].cyclesPerCall);
    EXPECT_EQ(read.routines[i].kilocycles, child.routines[i].kilocycles);
    EXPECT_EQ(read.routines[i].count, 7u);
  }
  ASSERT_EQ(read.rounds.size(), 3u);
  EXPECT_EQ(read.rounds[1].order, (std::vector<uint32_t>{1, 0}));
  EXPECT_FALSE(read.rounds[2].coreClockPerTsc);
  EXPECT_EQ(read.pinning.processor, 3);
  EXPECT_EQ(read.coreClockPerTsc, 1.25);
  EXPECT_FALSE(read.tscTicksPerSecond) << "none written, none read";
  EXPECT_FALSE(read.calibrationBefore);
  // The counter's rate and the calibrations around the rounds, each read back from its own key.
  record.tscTicksPerSecond = 2.5e9;
  record.calibrationBefore = 1.1;
  record.calibrationAfter = 1.3;
  ASSERT_TRUE(ReadProcessRecord(RunRecordJson(record), read, reason)) << reason;
  EXPECT_EQ(read.tscTicksPerSecond, 2.5e9);
  EXPECT_EQ(read.calibrationBefore, 1.1);
  EXPECT_EQ(read.calibrationAfter, 1.3);
}

#ifndef _WIN32
// The records the children of ProcessRatesRun hand back, one file per process number; a number
// without a file is a child that fails.
std::string ChildRecordPath(uint32_t number) {
  return ::testing::TempDir() + "linebench-rates-" + std::to_string(number);
}

// A run of four children, each a shell that copies its record into place as a linebench child
// writes its --json: process k reports counter rate rates[k - 1]; process 2 timed another sample,
// so it is not kept, its rate with it.
RunRecord ProcessRatesRun(const std::vector<double>& rates) {
  for (uint32_t number = 1; number <= rates.size(); ++number) {
    ProcessRecord p = Process(number, 2.0);
    RunRecord child = RunOf({});
    child.sampleSize = number == 2 ? 8192 : 4096;
    child.contestants[0] = p.routines[0];
    child.peers[0] = p.routines[1];
    child.rounds = p.rounds;
    child.tscTicksPerSecond = rates[number - 1];
    std::ofstream(ChildRecordPath(number), std::ios::binary) << RunRecordJson(child);
  }
  ProcessesPlan plan;
  // sh -c SCRIPT PREFIX --json PATH: the record path ends in "-NUMBER.json".
  plan.builds = {{"/bin/sh",
                  {"-c", "n=${2##*-}; exec cat \"$0${n%.json}\" >\"$2\"",
                   ::testing::TempDir() + "linebench-rates-"},
                  false}};
  plan.perBuild = static_cast<uint32_t>(rates.size());
  plan.limitMilliseconds = 20000;
  RunRecord record = RunOf({});
  MeasureInProcesses(record, plan, ReadProcessRecord);
  for (uint32_t number = 1; number <= rates.size(); ++number)
    std::remove(ChildRecordPath(number).c_str());
  return record;
}
#endif

TEST(ProcessFigures, TakeTheCountersRateFromEveryKeptProcess) {
#ifdef _WIN32
  GTEST_SKIP() << "the children are POSIX shells";
#else
  // Kept: 3.0, 1.0 and 2.0 GHz counters; the failed process's 9.0 GHz is none of them.
  const RunRecord record = ProcessRatesRun({3.0e9, 9.0e9, 1.0e9, 2.0e9});
  ASSERT_EQ(record.processes.size(), 4u);
  EXPECT_EQ(KeptProcesses(record), 3u);
  EXPECT_NE(record.processes[1].failure.find("8192"), std::string::npos)
      << record.processes[1].failure;
  // The routine's 2000 ticks a call (the median of its process medians) at the median rate,
  // 2.0 GHz: 1000 ns, and the sample's 4096 bytes in that time.
  const RoutineFigures f = DeriveFigures(record, record.contestants[0]);
  ASSERT_TRUE(f.nanosecondsPerCall && f.gigabytesPerSecond);
  EXPECT_NEAR(*f.nanosecondsPerCall, 1000, 1e-9);
  EXPECT_NEAR(*f.gigabytesPerSecond, 4.096, 1e-12);
#endif
}

// A file already where a child's copy of its program would go is another's: that child fails,
// named, the file stays as it was, and the other children run.
TEST(ProcessCopies, LeaveAFileFoundInTheirPlaceAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "the children are POSIX shells";
#else
  ProcessesPlan plan;
  plan.builds = {{"/bin/sh", {"-c", "exec cat \"$0\" >\"$2\"", ChildRecordPath(0)}, false}};
  plan.perBuild = 2;
  plan.limitMilliseconds = 20000;
  RunRecord child = RunOf({});
  child.sampleSize = 4096;
  std::ofstream(ChildRecordPath(0), std::ios::binary) << RunRecordJson(child);
  const std::string taken = FreshCopyPath(plan.builds[0], 1);
  std::ofstream(taken, std::ios::binary) << "another's";
  RunRecord record = RunOf({});
  MeasureInProcesses(record, plan, ReadProcessRecord);
  std::ifstream in(taken, std::ios::binary);
  const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(taken.c_str());
  std::remove(ChildRecordPath(0).c_str());
  ASSERT_EQ(record.processes.size(), 2u);
  EXPECT_NE(record.processes[0].failure.find("could not be copied to run"), std::string::npos)
      << record.processes[0].failure;
  EXPECT_TRUE(record.processes[1].Kept()) << record.processes[1].failure;
  EXPECT_EQ(left, "another's");
#endif
}

TEST(ProcessFigures, AreTheMedianOfTheProcessMediansWithABetweenProcessInterval) {
  // Process medians 2.0, 2.2, 2.1 times the ceiling; a failed process in between is left out.
  ProcessRecord failed = Process(3, 9.0);
  failed.failure = "killed by signal 9";
  failed.routines.clear();
  const RunRecord record =
      RunOf({Process(1, 2.0), Process(2, 2.2), failed, Process(4, 2.1), Process(5, 5.0, true)});
  EXPECT_EQ(KeptProcesses(record), 3u);
  EXPECT_EQ(KeptProcesses(record, true), 1u);
  const RoutineFigures f = DeriveFigures(record, record.contestants[0]);
  EXPECT_EQ(f.processes, 3u);
  ASSERT_TRUE(f.cyclesPerCall && f.ceilingMultiple && f.ceilingInterval);
  EXPECT_DOUBLE_EQ(f.cyclesPerCall->median, 2100);
  EXPECT_DOUBLE_EQ(*f.ceilingMultiple, 2.1);
  EXPECT_NEAR(*f.errPercent, 2.0, 0.01) << "the processes' own err%";
  EXPECT_NEAR(*f.betweenPercent, 100.0 / 21, 1e-9) << "median |process - 2.1| over 2.1";
  // Student's t(2) on the logarithms of 2.0, 2.1, 2.2.
  const double logs[] = {std::log(2.0), std::log(2.1), std::log(2.2)};
  const double mean = (logs[0] + logs[1] + logs[2]) / 3;
  double squares = 0;
  for (const double l : logs) squares += (l - mean) * (l - mean);
  const double half = 4.302653 * std::sqrt(squares / 2 / 3);
  EXPECT_NEAR(f.ceilingInterval->low, std::exp(mean - half), 1e-5);
  EXPECT_NEAR(f.ceilingInterval->high, std::exp(mean + half), 1e-5);
  EXPECT_DOUBLE_EQ(*f.cyclesPerByte, 2100.0 / 4096);
}

TEST(ProcessFigures, AreWhatTheMarkdownTableShows) {
  const RunRecord record = RunOf({Process(1, 2.0), Process(2, 2.2), Process(3, 2.1)});
  const std::string doc = RunRecordMarkdown(record);
  EXPECT_NE(doc.find("- Measurement: median of the medians of 3 fresh processes, each of 3 "
                     "interleaved rounds of 2000 calls; 95% intervals between processes"),
            std::string::npos)
      << doc;
  // 2100 ticks, the median of the process medians, in kilocycles to two decimals like its
  // between-process interval.
  EXPECT_NE(doc.find("| first | 7 lines | 2.05 | 1.82 to 2.31 | "), std::string::npos) << doc;
}

TEST(ProcessComparison, GivesAVerdictOnlyWithThreeProcessesASide) {
  const struct {
    const char* what;
    std::vector<double> mine, theirs;
    Verdict verdict;
  } cases[] = {
      {"sets that differ by 10%", {2.0, 2.02, 1.98, 2.01}, {2.2, 2.22, 2.18}, Verdict::kSlower},
      {"sets that differ the other way", {2.2, 2.22, 2.18}, {2.0, 2.02, 1.98}, Verdict::kFaster},
      // Three processes a side 2% apart: Welch's interval reaches past 2% either way.
      {"sets that do not differ, too few to show it",
       {2.0, 2.04, 1.97},
       {2.01, 1.99, 2.03},
       Verdict::kCantTell},
      {"a clear change of 1%, under the 2% a verdict needs",
       {2.0, 2.0, 2.0},
       {2.02, 2.02, 2.02},
       Verdict::kNoChange},
      {"two processes on one side", {2.0, 2.0}, {3.0, 3.0, 3.0}, Verdict::kCantTell},
  };
  for (const auto& c : cases) {
    std::vector<ProcessRecord> processes;
    uint32_t number = 1;
    for (const double m : c.mine) processes.push_back(Process(number++, m));
    for (const double m : c.theirs) processes.push_back(Process(number++, m, true));
    const Comparison comparison = CompareAgainst("other", RunOf(processes));
    EXPECT_TRUE(comparison.against);
    EXPECT_EQ(comparison.basis == ComparisonBasis::kProcesses,
              c.mine.size() >= 3 && c.theirs.size() >= 3)
        << c.what;
    ASSERT_EQ(comparison.rows.size(), 2u) << c.what;
    const ComparisonRow& row = comparison.rows[0];
    EXPECT_TRUE(row.multiples) << c.what;
    EXPECT_EQ(row.verdict, c.verdict) << c.what;
    if (comparison.basis == ComparisonBasis::kProcesses) {
      // The change is the ratio of the geometric means, the centre of Welch's interval; base is
      // this build's row figure (the median of its process medians) and changed base times the
      // change, so that one build has one figure and the two figures give the change.
      EXPECT_NEAR((GeometricMean(c.theirs) / GeometricMean(c.mine) - 1) * 100, row.shift->percent,
                  1e-9)
          << c.what;
      EXPECT_NEAR(row.base, Median(c.mine), 1e-12) << c.what;
      EXPECT_NEAR(row.changed, row.base * (1 + row.shift->percent / 100), 1e-12) << c.what;
    }
  }
}

// A run at the edge of a faked 4096-byte L2 over a 1024-byte L1: the other build's processes are
// 10% slower on the sample cut to 2560 bytes and as fast on the whole sample.
RunRecord AtTheEdge() {
  std::vector<ProcessRecord> whole, cut;
  for (uint32_t i = 0; i < 3; ++i) {
    const double spread = 1 + 0.002 * i;
    whole.push_back(Process(4 * i + 1, 2.0 * spread));
    whole.push_back(Process(4 * i + 2, 2.0 * spread, true));
    cut.push_back(Process(4 * i + 3, 2.2 * spread, true));
    cut.push_back(Process(4 * i + 4, 2.0 * spread));
  }
  for (ProcessRecord& p : cut) {
    p.sampleSize = 2560;
    p.cutTo = 2560;
  }
  RunRecord record = RunOf(whole);
  record.caches = {{1, "data", 1024, 64, 1}, {2, "unified", 4096, 64, 1}};
  record.inLevelCutTo = 2560;
  record.inLevelProcesses = cut;
  return record;
}

TEST(ProcessComparison, AtACacheEdgeComparesInsideTheLevelBelowFirst) {
  const RunRecord record = AtTheEdge();
  const Comparisons against = CompareAgainstBySize("other", record);
  ASSERT_EQ(against.size(), 2u);
  const Comparison &inLevel = against[0], &whole = against[1];
  EXPECT_EQ(inLevel.cutTo, 2560u);
  EXPECT_EQ(inLevel.sampleBytes, 2560u);
  EXPECT_EQ(inLevel.basis, ComparisonBasis::kProcesses);
  EXPECT_EQ(inLevel.rows[0].verdict, Verdict::kSlower);
  EXPECT_NEAR(inLevel.rows[0].shift->percent, 10, 0.01);
  EXPECT_EQ(whole.sampleBytes, 4096u);
  EXPECT_EQ(whole.rows[0].verdict, Verdict::kNoChange);
  EXPECT_EQ(whole.cacheEdgeNote,
            "the sample's 4096 bytes lie within 25% of the 4 KiB L2 cache: figures there depend "
            "most on where its pages land; compared first on its first 2560 bytes (whole lines), "
            "inside the level below");
  EXPECT_TRUE(inLevel.cacheEdgeNote.empty());
  // Every output carries both sizes: the JSON's second comparison, the CSV's in_level_ columns,
  // the Markdown's section inside the level ahead of the whole sample's.
  const nlohmann::json doc = nlohmann::json::parse(RunRecordJson(record, &whole, &inLevel));
  EXPECT_EQ(doc["inLevelComparison"]["cutTo"], 2560);
  EXPECT_EQ(doc["inLevelComparison"]["rows"][0]["verdict"], "slower");
  EXPECT_EQ(doc["comparison"]["rows"][0]["verdict"], "no change");
  EXPECT_EQ(doc["comparison"]["cacheEdgeNote"], whole.cacheEdgeNote);
  const std::string csv = RunRecordCsv(record, &whole, &inLevel);
  EXPECT_NE(csv.find(",in_level_bytes,in_level_change_percent,"), std::string::npos);
  EXPECT_NE(csv.find(",no change,"), std::string::npos);
  EXPECT_NE(csv.find(",2560,"), std::string::npos);
  const std::string markdown = RunRecordMarkdown(record, &whole, &inLevel);
  const size_t cut = markdown.find("### Compared with other on the sample's first 2560 bytes");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_LT(cut, markdown.find("### Compared with other\n"));
  // Off the edge there is one comparison, with no note.
  RunRecord off = record;
  off.caches = {{1, "data", 1024, 64, 1}, {2, "unified", 65536, 64, 1}};
  off.inLevelCutTo = 0;
  off.inLevelProcesses.clear();
  const Comparisons one = CompareAgainstBySize("other", off);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].cacheEdgeNote.empty());
}

// Paired rounds at the same edge: each size's verdict from that size's pairs, the cut's first,
// each side's figure from that size's processes.
TEST(PairedComparison, AtACacheEdgeTakesEachSizesChangeFromItsOwnPairs) {
  RunRecord record = AtTheEdge();
  for (ProcessRecord& p : record.inLevelProcesses) {
    if (p.otherBuild) continue;
    ProcessRecord faster = Process(p.number, 1.8);  // this build 10% faster on the cut
    faster.sampleSize = faster.cutTo = 2560;
    p = faster;
  }
  PairedRun run;
  run.inLevel.kept = 4;
  run.whole.kept = 4;
  for (const double d : {0.09, 0.095, 0.1, 0.095}) run.inLevel.pairLogRatios["first"].push_back(d);
  for (const double d : {-0.004, 0.0, 0.004, 0.001}) run.whole.pairLogRatios["first"].push_back(d);
  const Comparisons c = ComparePairsBySize("other", record, run);
  ASSERT_EQ(c.size(), 2u);
  const Comparison &inLevel = c[0], &whole = c[1];
  EXPECT_EQ(inLevel.basis, ComparisonBasis::kPairs);
  EXPECT_EQ(inLevel.cutTo, 2560u);
  EXPECT_EQ(inLevel.baseProcesses, 4u);
  EXPECT_EQ(whole.baseProcesses, 4u);
  EXPECT_EQ(inLevel.rows[0].verdict, Verdict::kSlower);
  EXPECT_NEAR(inLevel.rows[0].shift->percent, (std::exp(0.095) - 1) * 100, 1e-9);
  // This build's figure of each size from that size's processes: on the cut 1.8 times the
  // ceiling's 1000 cycles, on the whole sample about 2.0, in kilocycles of 1024.
  EXPECT_NEAR(inLevel.rows[0].base, 1800.0 / 1024, 1e-3);
  EXPECT_NEAR(whole.rows[0].base, 2000.0 * 1.002 / 1024, 1e-3);
  EXPECT_EQ(whole.rows[0].verdict, Verdict::kNoChange);
  EXPECT_FALSE(whole.cacheEdgeNote.empty());
}

// A clear 10% change over too few pairs: one gives its change but no interval, three an
// interval but no verdict yet, four the verdict.
TEST(PairedComparison, GivesAVerdictFromFourPairsOn) {
  const struct {
    size_t pairs;
    bool interval;
    Verdict verdict;
  } cases[] = {
      {1, false, Verdict::kCantTell},
      {3, true, Verdict::kCantTell},
      {4, true, Verdict::kSlower},
  };
  RunRecord record = AtTheEdge();
  record.inLevelCutTo = 0;
  record.inLevelProcesses.clear();
  for (const auto& c : cases) {
    PairsOfSize run;
    run.kept = static_cast<uint32_t>(c.pairs);
    for (size_t i = 0; i < c.pairs; ++i) run.pairLogRatios["first"].push_back(0.1 + 0.002 * i);
    const ComparisonRow row = ComparePairs("other", record, run).rows[0];
    EXPECT_EQ(row.shift.has_value(), c.interval) << c.pairs << " pairs";
    EXPECT_EQ(row.verdict, c.verdict) << c.pairs << " pairs";
    // One figure a build: changed is base times the pairs' own change, whatever the other
    // build's children measured on their own.
    EXPECT_NEAR(row.changed / row.base, std::exp(0.1 + 0.001 * (c.pairs - 1)), 0.01)
        << c.pairs << " pairs";
  }
}

TEST(ProcessComparison, CompareAtACacheEdgeNeedsTheSavedRunsCut) {
  const RunRecord record = AtTheEdge();
  std::string error;
  const std::optional<SavedRun> saved = ReadSavedRun(RunRecordJson(record), error);
  ASSERT_TRUE(saved) << error;
  ASSERT_EQ(saved->inLevel.size(), 1u);
  EXPECT_EQ(saved->inLevel[0].sampleSize, 2560u);
  EXPECT_EQ(saved->inLevel[0].cutTo, 2560u);
  EXPECT_EQ(saved->inLevel[0].processes, 3u);
  const Comparisons both = CompareRunsBySize("old.json", *saved, record);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].cannotCompare.empty()) << both[0].cannotCompare;
  EXPECT_EQ(both[0].basis, ComparisonBasis::kInvocations);
  ASSERT_EQ(both[0].rows.size(), 2u);
  EXPECT_NEAR(both[0].rows[0].changed, 2.004, 1e-9);
  // A saved run without the cut's figures, and a run of this build without them: each says so.
  RunRecord plain = record;
  plain.inLevelCutTo = 0;
  plain.inLevelProcesses.clear();
  const std::optional<SavedRun> old = ReadSavedRun(RunRecordJson(plain), error);
  ASSERT_TRUE(old) << error;
  EXPECT_TRUE(old->inLevel.empty());
  const Comparisons noSaved = CompareRunsBySize("old.json", *old, record);
  ASSERT_EQ(noSaved.size(), 2u);
  EXPECT_NE(noSaved[0].cannotCompare.find("the saved run holds no figures of the cut size"),
            std::string::npos);
  EXPECT_TRUE(noSaved[0].rows.empty());
  const Comparisons noNow = CompareRunsBySize("old.json", *saved, plain);
  ASSERT_EQ(noNow.size(), 2u);
  EXPECT_NE(noNow[0].cannotCompare.find("this run measured no cut size"), std::string::npos);
  EXPECT_FALSE(noNow[1].rows.empty());
}

TEST(ProcessComparison, SurvivesTheSavedRunOfCompare) {
  const RunRecord old = RunOf({Process(1, 2.0), Process(2, 2.02), Process(3, 1.98)});
  const RunRecord now = RunOf({Process(1, 2.4), Process(2, 2.42), Process(3, 2.38)});
  std::string error;
  const std::optional<SavedRun> saved = ReadSavedRun(RunRecordJson(old), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->processes, 3u);
  ASSERT_EQ(saved->routines[0].processMultiples.size(), 3u);
  EXPECT_DOUBLE_EQ(saved->routines[0].processMultiples[1], 2.02);
  const Comparison c = CompareRuns("old.json", *saved, SavedRunOf(now));
  EXPECT_EQ(c.basis, ComparisonBasis::kInvocations);
  // Two invocations without peers as controls: a clear 20% that the machine alone may have made.
  EXPECT_EQ(c.rows[0].verdict, Verdict::kCantTell);
  EXPECT_NEAR(c.rows[0].shift->percent, 20, 0.1);
  EXPECT_FALSE(c.machinePercent);
  // A saved run of one process of three rounds: the table, but no interval and so no verdict.
  RunRecord single = RunOf({});
  single.contestants[0] = Process(1, 2.0).routines[0];
  single.peers[0] = Process(1, 2.0).routines[1];
  const std::optional<SavedRun> one = ReadSavedRun(RunRecordJson(single), error);
  ASSERT_TRUE(one) << error;
  const Comparison d = CompareRuns("one.json", *one, SavedRunOf(now));
  EXPECT_EQ(d.basis, ComparisonBasis::kRounds);
  EXPECT_EQ(d.baseProcesses, 1u);
  EXPECT_FALSE(d.rows[0].shift);
  EXPECT_EQ(d.rows[0].verdict, Verdict::kCantTell);
}

}  // namespace

// A child is killed only past its limit: a minute, and a second more for each of its rounds, unless
// the test hook sets another.
TEST(ProcessLimit, IsAMinuteAndASecondPerRoundByDefault) {
  const struct {
    uint32_t rounds;
    uint32_t seconds;
  } cases[] = {{1, 61}, {11, 71}, {1000, 1060}};
  for (const auto& c : cases) {
    RunPlan plan;
    plan.rounds = c.rounds;
    plan.processes = 3;
    EXPECT_EQ(PlanProcesses(plan, "linebench").limitMilliseconds, 1000 * c.seconds) << c.rounds;
  }
  RunPlan hooked;
  hooked.processLimitSeconds = 2;
  EXPECT_EQ(PlanProcesses(hooked, "linebench").limitMilliseconds, 2000u);
}
