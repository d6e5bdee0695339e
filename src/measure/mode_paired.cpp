// The paired mode (--against OTHER without --processes): paired rounds of this build and OTHER
// until every contestant is decided or the budget is spent, the parent pinned where it runs so
// that both children of a pair start on that one processor, and calibrated there around them. A
// build that does not serve paired rounds (an older linebench) is measured as the processes mode
// does, and the outcome says so.
#include "measure/paired.h"
#include "measure/pinning.h"
#include "measure/run_modes.h"
#include "platform/platform.h"

void RunPairedMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  const BuildFacts other = ReadBuildFacts(context.plan.againstPath);
  if (!other.servesPairedRounds) {
    outcome.notes.push_back(context.plan.againstPath +
                            " does not serve paired rounds (an older linebench): the builds "
                            "were compared in alternating whole processes.");
    RunProcessesMode(record, context, outcome);
    return;
  }
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) return;
  PairedPlan plan =
      PlanPairs(context.plan, platform::OwnExecutablePath(), context.startNanoseconds);
  plan.baseFacts = ReadBuildFacts(plan.base.program);
  plan.otherFacts = other;
  PairedRun run;
  // The children time the rounds; the parent, pinned to their processor, calibrates its core
  // clock before and after them and measures the time-stamp counter's rate over all the pairs
  // (the counter ticks at one rate on every core), so that the rows get ns and GB/s.
  MeasurePinnedAndCalibrated(record, [&] {
    plan.pinning = record.pinning;
    run = MeasureInPairs(record, plan, [&](uint32_t pair, uint32_t kept, double secondsLeft) {
      context.observer.PairStarting(pair, kept, secondsLeft);
    });
  });
  context.observer.MeasuringEnded();
  outcome.measured = true;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept()) outcome.status = 1;
  }
  outcome.comparison = ComparePairs(context.plan.againstPath, record, run);
  outcome.paired = run;
}
