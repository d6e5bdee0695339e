// The benchmark run, top to bottom, in the order of the report: processor line, correctness on the
// built-in texts, code sizes, the timed section in the mode the plan names, what that mode shows
// after it, the output files, then the wait for a key. Without options the report is the designed
// one: the options add the peers, the rounds and their summary, the processes, the comparison and
// the output files, or put the sweep in place of the timed section. Every run pins its timing to
// one processor and calibrates the core clock and measures the time-stamp counter's rate around
// it, which prints nothing. An output to standard output ("-") takes the report's place there.
#include "cli/options.h"
#include "cli/outputs.h"
#include "export/exporter.h"
#include "harness/designed_sections.h"
#include "measure/runner.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "record/run_record.h"
#include "record/saved_run_reader.h"
#include "report/run_console.h"

int main(int argc, char** argv) {
  // The plan, every option checked; --help, --version and a usage error end the run here, and so
  // does a saved run of --compare or a build of --against that cannot be used.
  platform::CatchInterrupts();  // from here an interrupt leaves no file behind
  RunPlan plan;
  if (const int early = ParseOptions(argc, argv, plan); early >= 0) return early;
  Runner runner(plan, {ReadSavedRunFile, ReadProcessRecord});
  if (const int refused = runner.CheckBeforeRun(); refused >= 0) return refused;
  // --machines: saved runs of several machines in one table; nothing is measured.
  if (const MachinesTable* table = runner.Machines()) {
    return WriteOutputs(plan.outputs,
                        [&](const OutputFile& output) {
                          return FindExporter(output.option)->renderTable(*table);
                        })
               ? 0
               : 1;
  }

  // The designed sections before the timed one.
  RunRecord record = runner.StartRecord();
  RunProcessorLine(record);
  RunCorrectnessSection(record);
  RunCodeSizeSection();

  // The timed section (or the sweep in its place) in the plan's mode, with its progress on the
  // console, then the rows, closing lines and comparison that mode adds.
  RunConsole console(plan);
  RunOutcome outcome = runner.Run(record, console);
  console.PrintResults(record, outcome);

  // The files are written even when the sample could not be used: they then say why
  // (sample.error) and hold everything measured before the timed section.
  const ExportInput input = {record, outcome.ComparisonOrNull(), outcome.InLevelOrNull()};
  const bool written = WriteOutputs(plan.outputs, [&](const OutputFile& output) {
    return FindExporter(output.option)->render(input);
  });
  if (!written) outcome.status = 1;

  if (!plan.OutputToStdout()) RunKeyWait();
  platform::ExitProcess(outcome.status);
}
