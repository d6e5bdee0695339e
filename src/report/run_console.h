// The console's side of the runner: the progress line and the sweep's plan while it measures,
// then, once it is done, the sections of the plan's mode (rows, learning table, closing lines,
// the sweep's table) and the comparison. The designed run shows nothing more here: its lines
// come with its timed section.
#pragma once

#include "cli/options.h"
#include "measure/runner.h"
#include "record/run_record.h"
#include "report/progress_line.h"

class RunConsole : public RunObserver {
 public:
  // plan must outlive the console.
  explicit RunConsole(const RunPlan& plan);

  void RoundStarting(const RoundsProgress& progress) override;
  void ProcessStarting(uint32_t number, uint32_t total, bool other) override;
  void PairStarting(uint32_t pair, uint32_t kept, double secondsLeft) override;
  void MeasuringEnded() override;
  void SweepPlanned(const RunRecord& record) override;
  void SweepMeasurementStarting(uint32_t measurement, uint32_t measurements,
                                const char* routine) override;

  // Erases the progress line, if one is drawn: for an interrupt, before the run ends.
  void ClearProgress() { progress_.Clear(); }

  // What the run left to show: the outcome's error on standard error, then, when the mode ran to
  // its end, its sections and the comparison.
  void PrintResults(const RunRecord& record, const RunOutcome& outcome) const;

 private:
  const RunPlan& plan_;
  ProgressLine progress_;
};
