// The processor line, the correctness and code-size sections and the key wait, line for line as
// the designed report has them (CR LF ends, a blank line after each section).
#include "harness/designed_sections.h"

#include "console/console.h"
#include "cpu/cpu.h"
#include "harness/builtin_texts.h"
#include "harness/contestants.h"

namespace {

// The count of one built-in text, measured afresh, as the contestant's cell shows it.
uint32_t PrintCount(const Contestant& contestant, const char* text) {
  const uint32_t length = TextLength(text);
  const uint32_t count = contestant.count(reinterpret_cast<const uint8_t*>(text), length);
  PrintDecimal(static_cast<int32_t>(count));
  return count;
}

}  // namespace

void RunProcessorLine(RunRecord& record) {
  record.hypervisorBit = HypervisorBit();
  char cpuLine[kCpuLineSize];
  record.sseLevel = PrintCpuLine(cpuLine);
  record.cpuLine = cpuLine;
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

void RunKeyWait() {
  PrintText("Hit any key");
  WaitKey();
  PrintText("\r\n");
}
