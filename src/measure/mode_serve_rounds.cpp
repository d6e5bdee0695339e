// The child's side of paired rounds (--serve-rounds, internal): a live process of this build that
// loads the sample, draws its placements, says which routines it runs, then runs exactly one round
// of them each time its parent asks, in the order asked, and answers with the round's figures
// (measure/round_protocol.h). It reads its standard input and writes the protocol alone to its
// standard output: the report is silenced, and an error goes to standard error.
#include "cli/process_fault.h"
#include "console/console.h"
#include "counters/counters.h"
#include "harness/sample.h"
#include "measure/call_timing.h"
#include "measure/pinning.h"
#include "measure/placements.h"
#include "measure/round_protocol.h"
#include "measure/rounds.h"
#include "measure/run_modes.h"
#include "platform/platform.h"

namespace {

bool Send(const std::string& line) {
  const std::string text = line + "\n";
  return platform::WriteStdout(text.data(), static_cast<uint32_t>(text.size())) == text.size();
}

// The routines this process runs, at its drawn placements, each with its calls per measurement.
std::vector<RoundRoutine> ServedRoutines(RunRecord& record, std::vector<ServedRoutine>& hello) {
  DrawPlacements(record, PlacementSeed());
  std::vector<RoundRoutine> routines;
  for (RecordRoutine& r : RoutinesThatRun(record)) {
    if (r.budgeted) r.call.calls = ChooseCalls(r.call, SampleBuffer, SampleSize).calls;
    routines.push_back(r.call);
    hello.push_back({record.Routine(r.recordIndex).routine, r.call.calls});
  }
  return routines;
}

// The fault of the process tests, shown at the first request, mid-protocol: garbage for an
// answer, or as --process-fault shows it elsewhere (exit, kill, hang).
void ShowFaultOnRequest(const RunPlan& plan) {
  if (plan.processFault == "garbage") {
    Send("figures \x01garbage");
    return;
  }
  RunPlan fault = plan;
  fault.mode = RunMode::kProcesses;  // ShowProcessFault holds back in a serving process only
  ShowProcessFault(fault);
}

// Answers requests until "end" or the end of the input; the exit code.
int Serve(const std::vector<RoundRoutine>& routines, const RunPlan& plan) {
  const uint32_t n = static_cast<uint32_t>(routines.size());
  std::string line, reason;
  while (platform::ReadStdinLine(line)) {
    if (line == kEndLine) return 0;
    RoundRequest request;
    if (!ParseRequest(line, n, request, reason)) {
      PrintErrorText(("linebench: --serve-rounds: " + reason + "\r\n").c_str());
      return 2;
    }
    if (!plan.processFault.empty()) ShowFaultOnRequest(plan);
    std::vector<RoutineFigure> figures(n);
    for (const uint32_t i : request.order) {
      const RoundRoutine& r = routines[i];
      const Measurement m = MeasureEachCall(r, SampleBuffer, SampleSize, r.calls).total;
      figures[i] = {CyclesPerCall(m.totalCycles, r.calls), m.migrated, m.lastCount};
    }
    if (!Send(AnswerLine(request.seed, figures))) return 1;
  }
  return 0;  // the parent went away: nothing more to do
}

}  // namespace

void RunServeRoundsMode(RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  outcome.status = context.loadSample(record);
  if (outcome.status != 0) {
    outcome.error = "--serve-rounds: " + record.sampleError;
    return;
  }
  std::vector<ServedRoutine> hello;
  const std::vector<RoundRoutine> routines = ServedRoutines(record, hello);
  // Pinned where it was started: its parent starts both builds' children on one processor.
  const Pin pin = PinToCurrentProcessor();
  outcome.status = Send(HelloLine(hello)) ? Serve(routines, context.plan) : 1;
  Unpin(pin);
}
