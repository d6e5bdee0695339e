// --compare OLD.json: what changed since a saved run, each change with a distribution-free 95%
// interval from the two runs' rounds. The saved run is read by record/saved_run_reader.h and the
// table printed by report/comparison_table.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "record/saved_run.h"
#include "results/verdict.h"
#include "stats/statistics.h"

// A 64-bit hash as the JSON and the messages write it: 16 lower-case hex digits (a JSON number
// would lose bits in most readers).
std::string HashHex(uint64_t hash);

// This run in the same shape, with this build's facts.
SavedRun SavedRunOf(const RunRecord& record);
// The --against build's processes of this run in the same shape, with that build's facts.
SavedRun SavedRunOfOtherBuild(const RunRecord& record);

// Why a saved run cannot be compared with a sample of `size` bytes with these facts (null when
// they are not known): another size, or, when both sides have them, another hash or other line
// ends; empty when it can.
std::string SampleMismatch(const SavedRun& saved, uint64_t size, const SampleFacts* facts);

struct ComparisonRow {
  std::string name;
  bool multiples;  // the figure compared: multiples of the ceiling, else kilocycles per call
  // Each side's figure: the median of its rounds, or between processes the geometric mean of
  // its process medians (the centre of Welch's interval, so that the change is their ratio).
  double oldMedian, newMedian;
  std::optional<ShiftEstimate> shift;  // none with too few rounds on either side
  Verdict verdict;
};

struct Comparison {
  std::string path;                    // the old file, as named
  std::string oldVersion, newVersion;  // version and commit
  bool compilerDiffers, counterFlagsDiffer;
  bool sampleHashChecked;  // the saved run held its sample's hash; else only the size was checked
  std::string oldCompiler, oldCounterFlags, newCompiler, newCounterFlags;
  std::vector<ComparisonRow> rows;  // the routines timed in both runs, in this run's order
  // The kept processes of each side. With kVerdictProcesses or more on both, the rows compare the
  // process medians (processLevel); with fewer they compare rounds and give no verdict.
  uint32_t oldProcesses = 1, newProcesses = 1;
  bool processLevel = false;
  bool against = false;  // --against: old is this build, new the other, measured in alternation
};

// Each routine timed in both runs. With kVerdictProcesses kept processes or more on each side, on
// its process medians with Welch's interval between processes; else on its rounds (the
// Hodges-Lehmann shift and its interval) with no verdict, since rounds of one process do not show
// the state a process carries. Compared on its multiples of the ceiling when both runs have
// them (they cancel the machine's state, which differs between processes), else on its cycles
// per call; the load ceiling itself always on its cycles.
Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now);

// --against OTHER: the other build's processes of record (new) against this build's (old).
Comparison CompareAgainst(const std::string& path, const RunRecord& record);
