// The sections each mode adds after it has measured, and what it shows while it does.
#include "report/run_console.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "report/comparison_table.h"
#include "report/learning_table.h"
#include "report/prediction_lines.h"
#include "report/report_rows.h"
#include "report/summary_lines.h"
#include "report/sweep_report.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

// The closing lines of a run in rounds or processes: stability, then the summary when there is
// one.
void PrintClosingLines(const RunRecord& record) {
  PrintStabilityLines(record);
  PrintSummary(record);
}

void PrintRoundsSections(const RunRecord& record, const Comparison* comparison) {
  PrintRoundRows(record, comparison);
  PrintLearningTable(record);
  PrintClosingLines(record);
}

// Each process that failed named on standard error, then the rows of the kept ones.
void PrintProcessesSections(const RunRecord& record, const std::string& againstPath,
                            const Comparison* comparison) {
  const size_t total = record.processes.size() + record.inLevelProcesses.size();
  for (const std::vector<ProcessRecord>* list : {&record.processes, &record.inLevelProcesses}) {
    const std::string cut = list == &record.inLevelProcesses
                                ? ", --size " + std::to_string(record.inLevelCutTo)
                                : std::string();
    for (const ProcessRecord& p : *list) {
      if (p.Kept()) continue;
      PrintErrorText(
          ("linebench: process " + std::to_string(p.number) + " of " + std::to_string(total) +
           (p.otherBuild || !cut.empty()
                ? " (" + (p.otherBuild ? againstPath : std::string("this build")) + cut + ")"
                : std::string()) +
           ": " + p.failure + "\r\n")
              .c_str());
    }
  }
  if (KeptProcesses(record) > 0) PrintRoundRows(record, comparison);
  PrintClosingLines(record);
}

// The names of the contestants' rows with (decided) or without a verdict, joined by commas.
std::string RowNames(const RunRecord& record, const Comparison& c, bool decided) {
  std::string names;
  for (const ComparisonRow& row : c.rows) {
    bool contestant = false;
    for (const RoutineRecord& r : record.contestants) contestant |= r.routine == row.name;
    if (!contestant || (row.verdict != Verdict::kCantTell) != decided) continue;
    names += (names.empty() ? "" : ", ") + row.name;
  }
  return names;
}

// "3 pairs (3 kept)", of one size or all.
std::string PairsText(uint32_t pairs, uint32_t kept) {
  return std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") + " (" + std::to_string(kept) +
         " kept)";
}

// How the pairs went, before the comparison: how many, in how long of the budget, and which
// contestants' rows were decided and which ran out of time; at a cache edge, of each size.
void PrintPairsLines(const RunRecord& record, const PairedRun& run, const Comparisons& sizes) {
  std::string text = "Paired rounds of the two builds: " + std::to_string(run.Pairs()) +
                     (run.Pairs() == 1 ? " pair" : " pairs") + " of " +
                     std::to_string(run.roundsPerPair) + " rounds a child (" +
                     std::to_string(run.Kept()) + " kept) in " +
                     std::to_string(static_cast<int>(run.seconds + 0.5)) + " s of the " +
                     std::to_string(static_cast<int>(run.maxSeconds + 0.5)) + " s budget";
  const std::string cut = "the first " + std::to_string(run.inLevelBytes) + " bytes";
  if (sizes.size() > 1) {
    text += ": " + PairsText(run.inLevel.pairs, run.inLevel.kept) + " on the sample's first " +
            std::to_string(run.inLevelBytes) + " bytes, inside the level below, and " +
            PairsText(run.whole.pairs, run.whole.kept) + " on the whole sample";
  }
  text += ".\r\n";
  for (const Comparison& c : sizes) {
    const std::string size = sizes.size() < 2 ? ""
                             : c.cutTo != 0   ? " on " + cut
                                              : std::string(" on the whole sample");
    const std::string decided = RowNames(record, c, true), open = RowNames(record, c, false);
    if (!decided.empty()) text += "Decided" + size + ": " + decided + ".\r\n";
    if (!open.empty()) text += "Ran out of time (can't tell yet)" + size + ": " + open + ".\r\n";
  }
  PrintText((text + "\n").c_str());
}

void PrintSweepSections(const RunRecord& record) {
  PrintSweepTable(record);
  if (record.sweep->unseenWrongCounts > 0) {
    PrintText(("On the unseen texts " + std::to_string(record.sweep->unseenWrongCounts) +
               " calls returned a count other than their text's.\r\n\n")
                  .c_str());
  }
}

}  // namespace

RunConsole::RunConsole(const RunPlan& plan)
    : plan_(plan), progress_(platform::StderrIsTerminal()) {}

void RunConsole::RoundStarting(const RoundsProgress& p) {
  progress_.Update(p.round, p.rounds, p.routine, p.secondsLeft, p.secondsSoFar);
}

void RunConsole::ProcessStarting(uint32_t number, uint32_t total, bool other) {
  progress_.UpdateProcess(number, total, !plan_.againstPath.empty(), other);
}

void RunConsole::PairStarting(uint32_t pair, uint32_t kept, double secondsLeft) {
  progress_.UpdatePair(pair, kept, secondsLeft);
}

void RunConsole::MeasuringEnded() {
  progress_.Clear();
}

void RunConsole::SweepPlanned(const RunRecord& record) {
  PrintSweepPlan(record);
  if (plan_.unseen)
    PrintText(
        "With --unseen every text is measured twice: learned, and counted once (in new orders of "
        "its lines; a text of 1048576 or more blocks with a line end in its own order).\r\n\n");
}

void RunConsole::SweepMeasurementStarting(uint32_t measurement, uint32_t measurements,
                                          const char* routine) {
  progress_.UpdateStep("measurement", measurement, measurements, routine != nullptr ? routine : "");
}

void RunConsole::PrintResults(const RunRecord& record, const RunOutcome& outcome) const {
  if (!outcome.error.empty()) PrintErrorText(("linebench: " + outcome.error + "\r\n").c_str());
  if (!outcome.measured) return;
  // No default: a RunMode without a case here does not compile.
  switch (plan_.mode) {
    case RunMode::kDesigned:
      break;  // its lines came with the timed section
    case RunMode::kRounds:
      PrintRoundsSections(record, outcome.ComparisonOrNull());
      break;
    case RunMode::kProcesses:
    case RunMode::kPaired:  // each child of a pair is a process of the record
      PrintProcessesSections(record, plan_.againstPath, outcome.ComparisonOrNull());
      break;
    case RunMode::kServeRounds:
      break;  // its standard output is the protocol's
    case RunMode::kSweep:
      PrintSweepSections(record);
      break;
    case RunMode::kPredict:
      PrintPrediction(*outcome.prediction);
      break;
  }
  for (const std::string& note : outcome.notes) PrintText((note + "\r\n\n").c_str());
  if (outcome.paired && !outcome.comparisons.empty())
    PrintPairsLines(record, *outcome.paired, outcome.comparisons);
  if (!outcome.comparisons.empty()) {
    PrintComparisons(outcome.comparisons);
  } else if (outcome.comparison) {
    PrintComparison(*outcome.comparison);
  }
}
