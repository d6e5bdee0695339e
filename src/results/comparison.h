// --compare OLD.json: what changed since a saved run, each change with a distribution-free 95%
// interval from the two runs' rounds. The saved run is read by export/json_reader.h and the
// table printed by report/comparison_table.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "stats/statistics.h"

// One routine of a run, as a comparison needs it: its figures round by round.
struct SavedRoutine {
  std::string name;
  bool loadCeiling = false;
  std::vector<double> cyclesPerCall;     // per round
  std::vector<double> ceilingMultiples;  // per round; empty without the ceiling
  // Measured in fresh processes: the routine's median in each kept process (empty otherwise).
  std::vector<double> processCycles, processMultiples;
};

// A run as a linebench-run-2 file holds it, or as this run would write it.
struct SavedRun {
  std::string version, commit, compiler, counterFlags;
  uint32_t sampleSize = 0;
  std::vector<SavedRoutine> routines;  // the timed ones, contestants then peers
  uint32_t processes = 1;              // the kept processes it was measured in
};

// This run in the same shape, with this build's facts.
SavedRun SavedRunOf(const RunRecord& record);
// The --against build's processes of this run in the same shape, with that build's facts.
SavedRun SavedRunOfOtherBuild(const RunRecord& record);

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
