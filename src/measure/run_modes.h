// The run modes, one unit each (mode_*.cpp), as the runner calls them. A mode measures the record
// in its own way and fills the outcome; it shows nothing itself, only tells the observer. A new
// mode is a RunMode value (cli/options.h), a unit here and its case in runner.cpp's switch, and
// its sections in report/run_console.cpp.
#pragma once

#include <functional>

#include "cli/options.h"
#include "measure/runner.h"
#include "record/run_record.h"

// What every mode gets from the runner.
struct ModeContext {
  const RunPlan& plan;
  const RunReaders& readers;
  RunObserver& observer;
  const SampleChoice& sample;
  const SavedSweep* savedSweep;  // --predict's; null in every other mode
  // Loads the plan's sample into the sample buffer (with the timed section's opening lines, as
  // harness prints them) and checks it against a saved run; returns the exit code, 0 to go on.
  std::function<int(RunRecord&)> loadSample;
  int64_t startNanoseconds;  // when the runner was made (platform::MonotonicNanoseconds)
};

// The designed timed section: one measurement per contestant, each with its report line.
void RunDesignedMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// Interleaved rounds over the contestants and peers (--repeat, --peers, --unseen).
void RunRoundsMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// The rounds in fresh processes of this build, alternating with another's (--processes,
// --against); a process that failed makes the status 1.
void RunProcessesMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// Paired rounds of this build and the --against build until decided, within --max-time; an
// older build without them in processes as RunProcessesMode measures.
void RunPairedMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// The child's side of paired rounds (--serve-rounds): serves one round at a time on its pipes.
void RunServeRoundsMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// The sweep over generated texts in place of the sample (--sweep).
void RunSweepMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
// No timing: the sample's counts and what the saved sweep predicts for them (--predict).
void RunPredictMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome);
