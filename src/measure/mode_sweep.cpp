// The sweep mode, in place of the timed section: the plan, then the sweep over generated texts in
// a buffer of its own, pinned between two calibrations of the core clock as the timed section is.
#include <string>

#include "harness/timed_section.h"
#include "measure/pinning.h"
#include "measure/run_modes.h"
#include "measure/sweep.h"

void RunSweepMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  // As the timed section begins: the sample buffer, and the designed calls noted in the record.
  if (!AllocateTimedSampleBuffer(record)) {
    outcome.status = 1;
    return;
  }
  StartSweep(record, context.plan.sweepTopBytes);
  record.sweep->unseen = context.plan.unseen;
  const SweepBuffer buffer = AllocateSweepBuffer(SweepBufferText(*record.sweep));
  if (buffer.start == nullptr) {
    outcome.status = 1;
    outcome.error =
        "no memory for the sweep's buffer of " + std::to_string(buffer.capacity) + " bytes";
    return;
  }
  context.observer.SweepPlanned(record);
  MeasurePinnedAndCalibrated(record, [&] {
    RunSweep(record, buffer, [&](uint32_t measurement, uint32_t measurements, const char* routine) {
      context.observer.SweepMeasurementStarting(measurement, measurements, routine);
    });
    context.observer.MeasuringEnded();
  });
  outcome.measured = true;
}
