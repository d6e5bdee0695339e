// The processes mode: the timed section in fresh processes of this program (and of the --against
// build, alternating), each started by the process driver and read back through the runner's
// reader. This process only waits, so it is neither pinned nor calibrated: each child is.
#include "measure/processes.h"
#include "measure/run_modes.h"
#include "platform/platform.h"

void RunProcessesMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) return;
  MeasureInProcesses(record, PlanProcesses(context.plan, platform::OwnExecutablePath()),
                     context.readers.process, [&](uint32_t number, uint32_t total, bool other) {
                       context.observer.ProcessStarting(number, total, other);
                     });
  context.observer.MeasuringEnded();
  outcome.measured = true;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept()) outcome.status = 1;
  }
}
