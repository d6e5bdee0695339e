// --compare OLD.json: a saved run read back, and the table of what changed since it, each change
// with a distribution-free 95% interval from the two runs' rounds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/run_record.h"
#include "results/statistics.h"

// One routine of a run, as a comparison needs it: its figures round by round.
struct SavedRoutine {
  std::string name;
  bool loadCeiling = false;
  std::vector<double> cyclesPerCall;     // per round
  std::vector<double> ceilingMultiples;  // per round; empty without the ceiling
};

// A run as a linebench-run-2 file holds it, or as this run would write it.
struct SavedRun {
  std::string version, commit, compiler, counterFlags;
  uint32_t sampleSize = 0;
  std::vector<SavedRoutine> routines;  // the timed ones, contestants then peers
};

// Reads a --json file's text. None when it is not JSON, not a linebench run of schema
// linebench-run-2, or timed nothing; error then says which, for the user.
std::optional<SavedRun> ReadSavedRun(const std::string& text, std::string& error);

// This run in the same shape, with this build's facts.
SavedRun SavedRunOf(const RunRecord& record);

struct ComparisonRow {
  std::string name;
  bool multiples;  // the figure compared: multiples of the ceiling, else kilocycles per call
  double oldMedian, newMedian;
  std::optional<ShiftEstimate> shift;  // none with too few rounds on either side
  Verdict verdict;
};

struct Comparison {
  std::string path;                    // the old file, as named
  std::string oldVersion, newVersion;  // version and commit
  bool compilerDiffers, counterFlagsDiffer;
  std::string oldCompiler, oldCounterFlags;
  std::vector<ComparisonRow> rows;  // the routines timed in both runs, in this run's order
};

// Each routine timed in both runs, compared on its multiples of the ceiling when both runs have
// them (they cancel the machine's state, which differs between processes), else on its cycles
// per call; the load ceiling itself always on its cycles.
Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now);

// The table, after the report, through PrintText.
void PrintComparison(const Comparison& comparison);
