// The predict mode: no timing but the core clock's. The sample is loaded as for timing, counted
// as the sweep counts its own texts (measure/sweep_texts.h), and each routine's cost per call on
// it taken from the saved sweep's fits (results/prediction.h), at the core clock now.
#include "counters/counters.h"
#include "harness/contestants.h"
#include "harness/sample.h"
#include "harness/timed_section.h"
#include "measure/calibration.h"
#include "measure/run_modes.h"
#include "measure/sweep_texts.h"
#include "measure/unseen_texts.h"
#include "results/prediction.h"

void RunPredictMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = LoadChosenSample(context.sample, record);
  if (outcome.status != 0) return;
  const TextCounts counts = CountLineEnds(SampleBuffer, SampleSize);
  SampleCounts sample = {{"Byte", SampleSize},
                         {"LineEnd", counts.lineEnds},
                         {"Block", counts.blocks},
                         {"Surprise", counts.learnedSurprises}};
  // A sweep with unseen fits predicts the sample counted once as well: in new line orders, whose
  // surprises a real text's own order understates.
  if (context.savedSweep->unseen)
    sample["UnseenSurprise"] = CountUnseenLineEnds(SampleBuffer, SampleSize, counts).surprises;
  // A contestant that counts SampleSize examines whole blocks, as the sweep fitted it.
  for (size_t c = 0; c < kContestantCount; ++c) {
    if (kContestants[c].count == nullptr)
      sample[OwnCountKey("Byte", kContestants[c].routine)] =
          static_cast<double>(BytesExamined(false, SampleSize));
  }
  // The core clock now, for the sweep's figures at its own (results/prediction.h): a few
  // milliseconds of dependent adds and multiplies, the only thing this mode times.
  outcome.prediction =
      Predict(*context.savedSweep, sample, record.cpuLine,
              context.savedSweep->coreClockPerTsc ? CalibrateCoreClock() : std::nullopt);
  outcome.prediction->sweepPath = context.plan.predictPath;
  outcome.measured = true;
}
