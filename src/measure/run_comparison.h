// The comparison a plan asks for, from the checks before the run to the comparison after it:
// --compare FILE against a run saved by --json, or --against OTHER, measured in alternation by
// the processes mode. The saved file is read through the reader the runner is given, since the
// readers of saved runs sit above measuring.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "harness/timed_section.h"
#include "measure/processes.h"
#include "record/run_record.h"
#include "results/comparison.h"

// The readers of records written by --json: a saved run (--compare) and a child process's record.
struct RunReaders {
  std::optional<SavedRun> (*savedRun)(const std::string& path, std::string& reason);
  ProcessReader process;
};

class RunComparison {
 public:
  // Before anything is printed: reads and checks the saved run of --compare (a file that is not
  // a linebench run, a sweep, or one of another sample, by its size or, read before the run, its
  // hash and line ends, is refused) and probes the build of --against. Returns -1 to go on, or
  // the exit code (2) after the refusal on standard error.
  int Check(const RunPlan& plan, const SampleChoice& sample, const RunReaders& readers);

  // Once the sample is loaded: ends the process with the refusal and exit code 2 when the sample
  // changed since Check so that the saved run no longer matches it.
  void CheckLoadedSample(const RunRecord& record) const;

  // After the run: the comparison with the saved run or between the two builds; none without
  // --compare or --against.
  // At a cache edge, the comparison inside the level below comes first (results/comparison.h).
  Comparisons Compare(const RunRecord& record) const;

 private:
  std::string comparePath_, againstPath_;
  std::optional<SavedRun> saved_;
};
