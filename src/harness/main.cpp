// The benchmark run, top to bottom, in the order of the report: processor line, correctness on the
// built-in texts, code sizes, the timed section, then the wait for a key. The options add the
// peers, the rounds and the output files, or put the sweep in place of the timed section; without
// them the report is the designed one.
#include <string>

#include "cli/options.h"
#include "console/console.h"
#include "cpu/cpu.h"
#include "harness/builtin_texts.h"
#include "harness/contestants.h"
#include "harness/sample.h"
#include "harness/timed_section.h"
#include "measure/rounds.h"
#include "measure/sweep.h"
#include "peers/peers.h"
#include "platform/platform.h"
#include "results/json_output.h"
#include "results/markdown.h"
#include "results/output_file.h"
#include "results/report_rows.h"
#include "results/run_record.h"
#include "results/svg_chart.h"
#include "results/sweep_report.h"
#include "results/sweep_svg.h"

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
  const VectorExtensions extensions = ReadVectorExtensions();
  for (size_t i = 0; i < record.peers.size(); ++i) {
    if (!PeerRunsHere(kPeers[i], extensions)) continue;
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

// Writes one output file; a failure is reported on standard error and makes the run's exit code 1.
bool WriteOutput(const char* option, const std::string& path, const std::string& text) {
  std::string reason;
  if (WriteFile(path, text, reason)) return true;
  PrintErrorText(
      ("linebench: " + std::string(option) + " " + path + ": " + reason + "\r\n").c_str());
  return false;
}

// --sweep, in place of the timed section: the plan, the sweep over generated texts, its fits.
int RunSweepSection(RunRecord& record, uint32_t rounds) {
  record.callsPerMeasurement = kCallsPerMeasurement;
  record.repeat = rounds;
  if (!AllocateSampleBuffer()) {
    record.sampleError = "no memory for the sample buffer";
    PrintErrorText("linebench: no memory for the sample buffer\r\n");
    return 1;
  }
  StartSweep(record, rounds);
  PrintSweepPlan(record);
  RunSweep(record);
  PrintSweepTable(record);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int early = ParseOptions(argc, argv, options);
  if (early >= 0) return early;

  RunRecord record = StartRunRecord(options.peers);
  char cpuLine[kCpuLineSize];
  record.sseLevel = PrintCpuLine(cpuLine);
  record.cpuLine = cpuLine;
  RunCorrectnessSection(record);
  CountPeersOnBuiltinTexts(record);
  RunCodeSizeSection();
  int status = 0;
  if (options.Sweep()) {
    status = RunSweepSection(record, options.sweepRounds);
  } else {
    const bool named = !options.samplePath.empty();
    status = LoadTimedSample(
        {named ? options.samplePath.c_str() : platform::DefaultSamplePath(), named}, record);
    if (status == 0 && !options.Rounds()) {
      RunTimedSection(record);
    } else if (status == 0) {
      MeasureInRounds(record, options.repeat);
      PrintRoundRows(record);
    }
  }
  // The files are written even when the sample could not be used: they then say why
  // (sample.error) and hold everything measured before the timed section.
  if (!options.jsonPath.empty() &&
      !WriteOutput("--json", options.jsonPath, RunRecordJson(record))) {
    status = 1;
  }
  if (!options.svgPath.empty() &&
      !WriteOutput("--svg", options.svgPath,
                   record.sweep ? SweepSvg(record) : RunRecordSvg(record))) {
    status = 1;
  }
  if (!options.markdownPath.empty() &&
      !WriteOutput("--markdown", options.markdownPath, RunRecordMarkdown(record))) {
    status = 1;
  }
  PrintText("Hit any key");
  WaitKey();
  PrintText("\r\n");
  platform::ExitProcess(status);
}
