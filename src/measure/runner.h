// The one entry point of measuring: a runner takes the run plan, checks what must be checked
// before anything is printed, and runs the mode the plan names (the designed timed section,
// rounds, fresh processes, or the sweep), each mode a unit of its own (mode_*.cpp), then the
// comparison the plan asks for. It fills the run record and prints nothing: what it has to show
// while it runs goes to a RunObserver, which report/ draws on the console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "harness/timed_section.h"
#include "measure/paired.h"
#include "measure/rounds.h"
#include "measure/run_comparison.h"
#include "record/run_record.h"
#include "results/comparison.h"
#include "results/machines.h"
#include "results/prediction.h"

// What the runner shows while it runs, told as it happens. Every call has a default that shows
// nothing, so an observer takes only what it draws.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Rounds: before each measurement.
  virtual void RoundStarting(const RoundsProgress& /*progress*/) {}
  // Processes: before each fresh process starts, its number (1-based) of total, and whether it is
  // the other build's.
  virtual void ProcessStarting(uint32_t /*number*/, uint32_t /*total*/, bool /*other*/) {}
  // Paired rounds: before each pair starts, its number (1-based), the pairs kept so far and the
  // seconds left of the budget.
  virtual void PairStarting(uint32_t /*pair*/, uint32_t /*kept*/, double /*secondsLeft*/) {}
  // After the last measurement of rounds, processes or the sweep, so that a progress display can
  // go.
  virtual void MeasuringEnded() {}
  // The sweep: planned in record.sweep, before its first measurement.
  virtual void SweepPlanned(const RunRecord& /*record*/) {}
  // The sweep: before each measurement, its number (1-based) of all of them, and the routine.
  virtual void SweepMeasurementStarting(uint32_t /*measurement*/, uint32_t /*measurements*/,
                                        const char* /*routine*/) {}
};

// How a run ended, beside the record.
struct RunOutcome {
  int status = 0;  // the exit code so far: 1 when the sample could not be used or a process failed
  bool measured = false;  // the mode ran to its end, so its sections can be shown
  std::string error;      // why the mode could not run, when no other unit said so; or empty
  std::optional<Comparison> comparison;  // --compare, --against: the whole sample's
  // Every size's comparison in the order printed: at a cache edge the one inside a level first.
  Comparisons comparisons;
  // The comparison inside a level, before the whole sample's; null when there is none.
  const Comparison* InLevelOrNull() const {
    return comparisons.size() > 1 ? &comparisons.front() : nullptr;
  }
  std::optional<PairedRun> paired;       // --against in paired rounds: how the pairs went
  std::vector<std::string> notes;        // lines for the report before the comparison
  std::optional<Prediction> prediction;  // --predict
  const Comparison* ComparisonOrNull() const { return comparison ? &*comparison : nullptr; }
};

class Runner {
 public:
  // plan must outlive the runner; readers are those of the records a run reads back.
  Runner(const RunPlan& plan, const RunReaders& readers);

  // The checks before anything is printed: a --compare FILE that is not a comparable saved run,
  // an --against OTHER that is not a linebench this one can measure against, a --predict SWEEP
  // that is not a saved sweep, a --machines file that is no saved run or not of the first one's
  // sample. Returns -1 to go on, or the exit code (2) after the refusal on standard error.
  int CheckBeforeRun();

  // --machines: the table of its saved runs, once CheckBeforeRun has read them; null otherwise.
  // Such a plan measures nothing: the table is all there is to write.
  const MachinesTable* Machines() const { return machines_ ? &*machines_ : nullptr; }

  // The record of this plan: its routines (the peers with --peers) and rounds, nothing measured.
  RunRecord StartRecord() const;

  // Runs the plan's mode on record (after the designed sections before the timed one), then the
  // comparison. A sample that changed since CheckBeforeRun so that it no longer matches the
  // saved run ends the process with the refusal and exit code 2.
  RunOutcome Run(RunRecord& record, RunObserver& observer);

 private:
  const RunPlan& plan_;
  RunReaders readers_;
  SampleChoice sample_;
  RunComparison comparison_;
  int64_t startNanoseconds_;  // the start of the run, from which --max-time counts
  std::optional<MachinesTable> machines_;
  // --machines: reads and checks its saved runs into machines_; -1, or the refusal's exit code.
  int ReadMachines();
  std::optional<SavedSweep> savedSweep_;  // --predict's, read by CheckBeforeRun
};
