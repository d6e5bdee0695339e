// The designed mode: the timed section of harness/, pinned, between two calibrations of the core
// clock, which print nothing.
#include "harness/timed_section.h"
#include "measure/pinning.h"
#include "measure/run_modes.h"

void RunDesignedMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) return;
  MeasurePinnedAndCalibrated(record, [&] { RunTimedSection(record); });
  outcome.measured = true;
}
