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

void RunConsole::MeasuringEnded() {
  progress_.Clear();
}

void RunConsole::SweepPlanned(const RunRecord& record) {
  PrintSweepPlan(record);
  if (plan_.unseen)
    PrintText("Every call counts a new order of its text's lines (--unseen).\r\n\n");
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
      PrintProcessesSections(record, plan_.againstPath, outcome.ComparisonOrNull());
      break;
    case RunMode::kSweep:
      PrintSweepSections(record);
      break;
    case RunMode::kPredict:
      PrintPrediction(*outcome.prediction);
      break;
  }
  PrintComparisons(outcome.comparisons);
}
