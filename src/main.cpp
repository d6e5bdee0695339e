// The benchmark run, top to bottom, in the order of the report: processor line, correctness on the
// built-in texts, code sizes, the timed section, then the wait for a key. The options add the
// peers, the rounds and their summary, the comparison and the output files, or put the sweep in
// place of the timed section; without them the report is the designed one. Every run pins the
// timed section (or the sweep) to one processor and calibrates the core clock and measures the
// time-stamp counter's rate around it, which prints nothing. An output to standard output ("-")
// takes the report's place there.
#include <optional>
#include <string>

#include "cli/options.h"
#include "console/console.h"
#include "cpu/cpu.h"
#include "export/exporter.h"
#include "harness/builtin_texts.h"
#include "harness/contestants.h"
#include "harness/sample.h"
#include "harness/timed_section.h"
#include "measure/pinning.h"
#include "measure/processes.h"
#include "measure/rounds.h"
#include "measure/sweep.h"
#include "peers/peers.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "record/run_record.h"
#include "record/saved_run_reader.h"
#include "report/comparison_table.h"
#include "report/learning_table.h"
#include "report/progress_line.h"
#include "report/report_rows.h"
#include "report/summary_lines.h"
#include "report/sweep_report.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

// The count of one built-in text, measured afresh, as the contestant's cell shows it.
uint32_t PrintCount(const Contestant& contestant, const char* text) {
  const uint32_t length = TextLength(text);
  const uint32_t count = contestant.count(reinterpret_cast<const uint8_t*>(text), length);
  PrintDecimal(static_cast<int32_t>(count));
  return count;
}

void RunCorrectnessSection(RunRecord& record) {
  PrintText(
      "\r\nTests for correctness - 100 / 100 lines expected,\r\nfirst string 5-byte "
      "misaligned:\r\n");
  for (size_t i = 0; i < kContestantCount; ++i) {
    const Contestant& c = kContestants[i];
    PrintText(c.correctnessLabel);
    PrintText("\t");
    if (c.runOnTextA) {
      record.contestants[i].textA = PrintCount(c, BuiltinTextA());
      PrintText(" / ");
    } else {
      PrintText("--- / ");
    }
    if (c.runOnTextB) {
      record.contestants[i].textB = PrintCount(c, BuiltinTextB());
      PrintText(" lines\r\n");
    } else {
      PrintText("--- (throws exception)");
      PrintText("\r\n");
    }
  }
  PrintText("\n");
}

// The peers' counts on the same texts, for the record only: they count by rules of their own (LF
// bytes, loads), which the report's "100 / 100 lines expected" does not describe.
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

void RunCodeSizeSection() {
  PrintText("Codesizes: ");
  PrintText("\r\n");
  for (size_t i = 0; i < kContestantCount; ++i) {
    PrintText(kContestants[i].codeSizeLabel);
    PrintText("\t");
    PrintDecimal(static_cast<int32_t>(kContestants[i].codeSize));
    PrintText("\r\n");
  }
  PrintText("\n");
}

// Writes one output file, or to standard output for "-"; a failure is reported on standard error
// and makes the run's exit code 1.
bool WriteOutput(const OutputFile& output, const ExportInput& input) {
  const std::string document = FindExporter(output.option)->render(input);
  std::string reason = "the write to standard output failed";
  if (output.path == kStandardOutput) {
    if (platform::WriteStdout(document.data(), static_cast<uint32_t>(document.size())) ==
        document.size())
      return true;
  } else if (WriteFile(output.path, document, reason)) {
    return true;
  }
  PrintErrorText(
      ("linebench: " + output.option + " " + output.path + ": " + reason + "\r\n").c_str());
  return false;
}

// A refused --compare FILE: the message, and the usage error's exit code.
int RefuseComparison(const std::string& path, const std::string& reason) {
  PrintErrorText(("linebench: --compare " + path + ": " + reason + "\r\n").c_str());
  return 2;
}

// The saved run of --compare, checked before anything is printed: a file that is not a linebench
// run, a sweep, or one from another sample (another size, or another hash or line ends, read from
// the file before the run) is refused at once. Returns -1 to go on, or the exit code.
int ReadComparison(const RunPlan& plan, const SampleChoice& choice,
                   std::optional<SavedRun>& saved) {
  if (plan.comparePath.empty()) return -1;
  std::string reason;
  saved = ReadSavedRunFile(plan.comparePath, reason);
  if (!saved) return RefuseComparison(plan.comparePath, reason);
  const std::optional<uint64_t> size = SampleSizeBeforeLoading(choice);
  if (!size) return -1;  // the loader says why
  // The bytes are read only for a sample of the saved size: another size is refused as it is.
  const std::optional<SampleFacts> facts =
      *size == saved->sampleSize ? SampleFactsBeforeLoading(choice) : std::nullopt;
  const std::string mismatch = SampleMismatch(*saved, *size, facts ? &*facts : nullptr);
  if (!mismatch.empty()) return RefuseComparison(plan.comparePath, mismatch);
  return -1;
}

// The timed section, pinned, between two calibrations of the core clock: the designed one
// measurement per contestant, or the rounds with their rows and closing lines.
void RunPinnedTimedSection(const RunPlan& plan, RunRecord& record) {
  MeasurePinnedAndCalibrated(record, [&] {
    if (!plan.Rounds()) {
      RunTimedSection(record);
      return;
    }
    ProgressLine progress(platform::StderrIsTerminal());
    MeasureInRounds(
        record, plan.rounds,
        [&](const RoundsProgress& p) {
          progress.Update(p.round, p.rounds, p.routine, p.secondsLeft, p.secondsSoFar);
        },
        plan.unseen);
    progress.Clear();
  });
  if (plan.Rounds()) {
    PrintRoundRows(record);
    PrintLearningTable(record);
    PrintStabilityLines(record);
    if (const std::optional<RunSummary> summary = SummariseRun(record)) PrintSummary(*summary);
  }
}

// --processes, --against: the timed section in fresh processes, then this build's rows and
// closing lines. Each process that failed is named on standard error; returns false if one did.
bool RunProcessesSection(const RunPlan& plan, RunRecord& record) {
  ProgressLine progress(platform::StderrIsTerminal());
  MeasureInProcesses(record, PlanProcesses(plan, platform::OwnExecutablePath()), ReadProcessRecord,
                     [&](uint32_t number, uint32_t total, bool other) {
                       progress.UpdateProcess(number, total, !plan.againstPath.empty(), other);
                     });
  progress.Clear();
  bool allKept = true;
  for (const ProcessRecord& p : record.processes) {
    if (p.Kept()) continue;
    allKept = false;
    PrintErrorText(("linebench: process " + std::to_string(p.number) + " of " +
                    std::to_string(record.processes.size()) +
                    (p.otherBuild ? " (" + plan.againstPath + ")" : std::string()) + ": " +
                    p.failure + "\r\n")
                       .c_str());
  }
  if (KeptProcesses(record) > 0) PrintRoundRows(record);
  PrintStabilityLines(record);
  if (const std::optional<RunSummary> summary = SummariseRun(record)) PrintSummary(*summary);
  return allKept;
}

// The internal fault hook of the process tests (--process-fault): this process fails as asked,
// before it prints anything: it exits with 1, dies of a kill, writes garbage for its --json
// record, or hangs.
[[noreturn]] void ShowProcessFault(const RunPlan& plan) {
  if (plan.processFault == "kill") platform::KillSelf();
  if (plan.processFault == "hang") {
    for (;;) platform::SleepMilliseconds(1000);
  }
  if (plan.processFault == "garbage") {
    std::string reason;
    for (const OutputFile& output : plan.outputs) WriteFile(output.path, "{garbage", reason);
    platform::ExitProcess(0);
  }
  PrintErrorText("linebench: failing as --process-fault exit asks\r\n");
  platform::ExitProcess(1);
}

// --against OTHER, checked before anything is printed; returns -1 to go on, or the exit code.
int CheckAgainst(const RunPlan& plan) {
  if (plan.againstPath.empty()) return -1;
  std::string reason;
  if (!ProbeBuild(plan.againstPath, plan.samplePath, ReadProcessRecord, reason).empty()) return -1;
  PrintErrorText(("linebench: --against " + plan.againstPath + ": " + reason + "\r\n").c_str());
  return 2;
}

// --sweep, in place of the timed section: the plan, then the sweep over generated texts, pinned
// between two calibrations of the core clock as the timed section is, then its fits.
int RunSweepSection(RunRecord& record, bool unseen) {
  if (!AllocateTimedSampleBuffer(record)) return 1;
  StartSweep(record);
  record.sweep->unseen = unseen;
  const SweepBuffer buffer = AllocateSweepBuffer(record.sweep->largestText);
  if (buffer.start == nullptr) {
    PrintErrorText(("linebench: no memory for the sweep's buffer of " +
                    std::to_string(buffer.capacity) + " bytes\r\n")
                       .c_str());
    return 1;
  }
  PrintSweepPlan(record);
  if (unseen) PrintText("Every call counts a new order of its text's lines (--unseen).\r\n\n");
  MeasurePinnedAndCalibrated(record, [&] { RunSweep(record, buffer); });
  PrintSweepTable(record);
  if (record.sweep->unseenWrongCounts > 0) {
    PrintText(("On the unseen texts " + std::to_string(record.sweep->unseenWrongCounts) +
               " calls returned a count other than their text's.\r\n\n")
                  .c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunPlan plan;
  const int early = ParseOptions(argc, argv, plan);
  if (early >= 0) return early;
  if (!plan.processFault.empty()) ShowProcessFault(plan);
  const bool named = !plan.samplePath.empty();
  const SampleChoice choice = {named ? plan.samplePath.c_str() : platform::DefaultSamplePath(),
                               named};
  // A document on standard output takes the report's place there, so that a pipe gets it alone.
  const bool documentToStdout = plan.OutputToStdout();
  if (documentToStdout) SilenceReport();
  std::optional<SavedRun> saved;
  const int refused = ReadComparison(plan, choice, saved);
  if (refused >= 0) return refused;
  const int unfit = CheckAgainst(plan);
  if (unfit >= 0) return unfit;

  RunRecord record = StartRunRecord(plan.peers);
  record.repeat = plan.rounds;
  record.hypervisorBit = HypervisorBit();
  char cpuLine[kCpuLineSize];
  record.sseLevel = PrintCpuLine(cpuLine);
  record.cpuLine = cpuLine;
  RunCorrectnessSection(record);
  CountPeersOnBuiltinTexts(record);
  RunCodeSizeSection();
  int status = 0;
  std::optional<Comparison> comparison;
  if (plan.Sweep()) {
    status = RunSweepSection(record, plan.unseen);
  } else {
    status = LoadTimedSample(choice, record);
    if (status == 0 && saved) {
      // The file changed since the check before the run.
      const std::string mismatch = SampleMismatch(
          *saved, record.sampleSize, record.sampleFacts ? &*record.sampleFacts : nullptr);
      if (!mismatch.empty()) platform::ExitProcess(RefuseComparison(plan.comparePath, mismatch));
    }
    bool processFailed = false;
    if (status == 0 && plan.InProcesses()) {
      processFailed = !RunProcessesSection(plan, record);
    } else if (status == 0) {
      RunPinnedTimedSection(plan, record);
    }
    if (status == 0 && (saved || !plan.againstPath.empty())) {
      comparison = saved ? CompareRuns(plan.comparePath, *saved, SavedRunOf(record))
                         : CompareAgainst(plan.againstPath, record);
      PrintComparison(*comparison);
    }
    if (processFailed) status = 1;
  }
  // The files are written even when the sample could not be used: they then say why
  // (sample.error) and hold everything measured before the timed section.
  const ExportInput input = {record, comparison ? &*comparison : nullptr};
  for (const OutputFile& output : plan.outputs) {
    if (!WriteOutput(output, input)) status = 1;
  }
  if (!documentToStdout) {
    PrintText("Hit any key");
    WaitKey();
    PrintText("\r\n");
  }
  platform::ExitProcess(status);
}
