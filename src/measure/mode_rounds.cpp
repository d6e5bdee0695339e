// The rounds mode: MeasureInRounds on the loaded sample, pinned between two calibrations of the
// core clock, each measurement told to the observer before it starts.
#include "measure/pinning.h"
#include "measure/rounds.h"
#include "measure/run_modes.h"

void RunRoundsMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) return;
  MeasurePinnedAndCalibrated(record, [&] {
    MeasureInRounds(
        record, context.plan.rounds,
        [&](const RoundsProgress& progress) { context.observer.RoundStarting(progress); },
        context.plan.unseen);
    context.observer.MeasuringEnded();
  });
  outcome.measured = true;
}
