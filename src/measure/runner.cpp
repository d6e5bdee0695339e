// The runner: the checks before the run, the record, and the switch from the plan's mode to the
// unit that runs it.
#include "measure/runner.h"

#include "console/console.h"
#include "harness/builtin_texts.h"
#include "harness/sample.h"
#include "measure/run_modes.h"
#include "peers/peers.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// The peers' counts on the built-in texts, for the record only: they count by rules of their own
// (LF bytes, loads), which the report's "100 / 100 lines expected" does not describe.
void CountPeersOnBuiltinTexts(RunRecord& record) {
  for (size_t i = 0; i < record.peers.size(); ++i) {
    if (!record.peers[i].RunsHere()) continue;
    const auto count = [&](const char* text) {
      return kPeers[i].count(reinterpret_cast<const uint8_t*>(text), TextLength(text));
    };
    record.peers[i].textA = count(BuiltinTextA());
    record.peers[i].textB = count(BuiltinTextB());
  }
}

// The unit of each mode. No default: a RunMode without a case here does not compile.
void RunModeUnit(RunMode mode, RunRecord& record, const ModeContext& context, RunOutcome& outcome) {
  switch (mode) {
    case RunMode::kDesigned:
      return RunDesignedMode(record, context, outcome);
    case RunMode::kRounds:
      return RunRoundsMode(record, context, outcome);
    case RunMode::kProcesses:
      return RunProcessesMode(record, context, outcome);
    case RunMode::kSweep:
      return RunSweepMode(record, context, outcome);
    case RunMode::kPredict:
      return RunPredictMode(record, context, outcome);
    case RunMode::kPaired:
      return RunPairedMode(record, context, outcome);
    case RunMode::kServeRounds:
      return RunServeRoundsMode(record, context, outcome);
  }
}

}  // namespace

Runner::Runner(const RunPlan& plan, const RunReaders& readers)
    : plan_(plan),
      readers_(readers),
      // No SAMPLE: the default path, with the built-in sample in its place when it is missing.
      // Without options, the designed buffer's size; with any, up to the largest sample.
      sample_{plan.samplePath.empty() ? platform::DefaultSamplePath() : plan.samplePath.c_str(),
              !plan.samplePath.empty(), plan.anyOption ? kLargestSample : kSampleCapacity,
              plan.cutTo},
      startNanoseconds_(platform::MonotonicNanoseconds()) {}

int Runner::CheckBeforeRun() {
  if (!plan_.machinePaths.empty()) return ReadMachines();
  if (!plan_.predictPath.empty()) {
    std::string text, reason;
    if (ReadTextFile(plan_.predictPath, text, reason)) savedSweep_ = ReadSavedSweep(text, reason);
    if (!savedSweep_) return RefuseOption("--predict", plan_.predictPath, reason);
  }
  return comparison_.Check(plan_, sample_, readers_);
}

int Runner::ReadMachines() {
  std::vector<MachineRun> runs;
  for (const std::string& path : plan_.machinePaths) {
    std::string reason;
    std::optional<SavedRun> run = readers_.savedRun(path, reason);
    if (!run) return RefuseOption("--machines", path, reason);
    runs.push_back({path, std::move(*run)});
    const std::string mismatch = MachineMismatch(runs, runs.size() - 1);
    if (!mismatch.empty()) return RefuseOption("--machines", path, mismatch);
  }
  machines_ = TabulateMachines(runs);
  return -1;
}

RunRecord Runner::StartRecord() const {
  RunRecord record = StartRunRecord(plan_.peers);
  record.repeat = plan_.rounds;
  return record;
}

RunOutcome Runner::Run(RunRecord& record, RunObserver& observer) {
  CountPeersOnBuiltinTexts(record);
  const ModeContext context = {plan_,
                               readers_,
                               observer,
                               sample_,
                               savedSweep_ ? &*savedSweep_ : nullptr,
                               [&](RunRecord& r) {
                                 const int status = LoadTimedSample(sample_, r);
                                 if (status == 0) comparison_.CheckLoadedSample(r);
                                 return status;
                               },
                               startNanoseconds_};
  RunOutcome outcome;
  RunModeUnit(plan_.mode, record, context, outcome);
  if (outcome.measured && !outcome.comparison) {
    outcome.comparisons = comparison_.Compare(record);
    if (!outcome.comparisons.empty()) outcome.comparison = outcome.comparisons.back();
  }
  return outcome;
}
