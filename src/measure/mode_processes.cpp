// The processes mode: the timed section in fresh processes of this program (and of the --against
// build, alternating), each started by the process driver and read back through the runner's
// reader. This process only waits, so it is neither pinned nor calibrated: each child is.
#include "cli/options.h"
#include "measure/processes.h"
#include "measure/rounds.h"
#include "measure/run_modes.h"
#include "platform/platform.h"
#include "results/cache_edge.h"

namespace {

// Whether the run compares or saves its figures, so that a sample at a cache edge is also
// measured cut inside the level below: --against, --compare, --json.
bool ComparesOrSaves(const RunPlan& plan) {
  if (!plan.againstPath.empty() || !plan.comparePath.empty()) return true;
  for (const OutputFile& output : plan.outputs) {
    if (output.option == "--json") return true;
  }
  return false;
}

}  // namespace

void RunProcessesMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) return;
  RecordCaches(record);
  ProcessesPlan plan = PlanProcesses(context.plan, platform::OwnExecutablePath());
  if (ComparesOrSaves(context.plan)) {
    if (const std::optional<uint32_t> cut = InLevelSize(record.sampleSize, record.caches))
      plan.inLevelCutTo = *cut;
  }
  MeasureInProcesses(record, plan, context.readers.process,
                     [&](uint32_t number, uint32_t total, bool other) {
                       context.observer.ProcessStarting(number, total, other);
                     });
  context.observer.MeasuringEnded();
  outcome.measured = true;
  for (const std::vector<ProcessRecord>* list : {&record.processes, &record.inLevelProcesses}) {
    for (const ProcessRecord& p : *list) {
      if (!p.Kept()) outcome.status = 1;
    }
  }
}
