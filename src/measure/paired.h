// Paired rounds of two live builds (--against OTHER): pairs of fresh children, one of each build,
// both started on the processor the parent runs on, each serving one round at a time
// (measure/round_protocol.h). The parent asks them in turn, A B then B A, so that every round of
// one build has a round of the other within milliseconds, in the same machine state. Pairs are
// run until every contestant's change is decided or the time budget is spent; a pair whose child
// fails is named and left out, the others kept. Nothing here prints.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "measure/processes.h"
#include "record/run_record.h"
#include "results/comparison.h"

// A build as its --version describes it, and whether it serves paired rounds.
struct BuildFacts {
  bool servesPairedRounds = false;  // "serves: paired rounds 1" among its lines
  std::string version, commit, compiler, counterFlags;
};

// Reads program's --version; an older linebench does not serve paired rounds, and is measured in
// whole processes.
BuildFacts ReadBuildFacts(const std::string& program);

struct PairedPlan {
  ProcessBuild base, other;          // this build and the --against one, with their options
  BuildFacts baseFacts, otherFacts;  // for their processes' records
  PinningRecord pinning;             // where the parent started both children of every pair
  std::string samplePath;            // passed on as given; empty: the default
  uint32_t roundsPerPair = 11;       // rounds each child of a pair runs
  double maxSeconds = 45;            // the budget, counted from startNanoseconds
  int64_t startNanoseconds = 0;      // when the run started (platform::MonotonicNanoseconds)
  uint32_t exactPairs = 0;           // the tests' fixed number of pairs a size; 0: until decided
  // At a cache edge: pairs also on the sample's first inLevelCutTo bytes (--size, whole lines),
  // inside the level below, into record.inLevelProcesses; 0: the sample as given alone.
  uint32_t inLevelCutTo = 0;
  uint32_t inLevelBytes = 0;  // what that cut keeps: the whole lines within inLevelCutTo bytes
  uint32_t answerLimitMilliseconds = 10000;  // for a hello or a round's answer
  // The fault hook of the tests: pair number (1-based) -> the --process-fault of its child of
  // this build.
  std::map<uint32_t, std::string> faults;
};

// Rounds per pair without --repeat N: enough per-round ratios for a pair's median to shrug off a
// slow moment, few enough that several pairs fit the default budget.
constexpr uint32_t kDefaultPairRounds = 11;
// At most this many pairs, decided or not.
constexpr uint32_t kMaxPairs = 100;

// The plan's pairs from a run plan, with this program at ownPath.
PairedPlan PlanPairs(const RunPlan& plan, const std::string& ownPath, int64_t startNanoseconds);

// How the pairs of one sample size went.
struct PairsOfSize {
  uint32_t pairs = 0, kept = 0;  // started, and kept
  // Per routine (by name), each kept pair's median log ratio of other over base.
  std::map<std::string, std::vector<double>> pairLogRatios;
};

// How the pairs went, beside the record.
struct PairedRun {
  PairsOfSize whole;    // on the sample as given (record.processes)
  PairsOfSize inLevel;  // at a cache edge, on its cut inside the level below; else none
  uint32_t inLevelCutTo = 0, inLevelBytes = 0;  // the plan's; 0 off an edge
  double seconds = 0;                           // from the run's start to the end of the last pair
  double maxSeconds = 0;
  uint32_t roundsPerPair = 0;
  uint32_t Pairs() const { return whole.pairs + inLevel.pairs; }
  uint32_t Kept() const { return whole.kept + inLevel.kept; }
};

// Whether the change of one routine is decided from the pairs so far: its verdict is not can't
// tell and it rests on at least kPairedMinPairs pairs.
bool Decided(const std::vector<double>& pairLogRatios);

// Called before each pair starts: its number (1-based), the pairs kept so far, and the seconds
// left of the budget.
using PairsObserver = std::function<void(uint32_t pair, uint32_t kept, double secondsLeft)>;

// Runs pairs of plan into record: both children of every pair in record.processes (numbered 2p-1
// for this build's, 2p for the other's), this build's kept rounds merged into the record's
// routines and rounds, as the processes mode does. With plan.inLevelCutTo, the pairs on the cut
// go into record.inLevelProcesses (numbered among the others, in the order they ran) and are not
// merged: the rows are the whole sample's.
PairedRun MeasureInPairs(RunRecord& record, const PairedPlan& plan,
                         const PairsObserver& observer = {});

// The comparison of the pairs of one size: CompareAgainst's rows, each change taken from the
// pairs (the median per-round log ratio within a pair, Student's t between pairs) on cycles per
// call, and its verdict. record holds that size's processes (InLevelRecord's for the cut).
Comparison ComparePairs(const std::string& path, const RunRecord& record, const PairsOfSize& run);

// Every size's comparison of the pairs in the order printed: at a cache edge the one inside the
// level first (results/comparison.h's CompareBySize), else the whole sample's alone.
Comparisons ComparePairsBySize(const std::string& path, const RunRecord& record,
                               const PairedRun& run);
