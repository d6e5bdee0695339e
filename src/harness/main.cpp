// The benchmark run, top to bottom, in the order of the report: processor line, correctness on the
// built-in texts, code sizes, the timed section, then the wait for a key.
#include "console/console.h"
#include "cpu/cpu.h"
#include "harness/builtin_texts.h"
#include "harness/contestants.h"
#include "harness/options.h"
#include "harness/timed_section.h"
#include "platform/platform.h"

namespace {

// The count of one built-in text, measured afresh, as the contestant's cell shows it.
void PrintCount(const Contestant& contestant, const char* text) {
  const uint32_t length = TextLength(text);
  PrintDecimal(
      static_cast<int32_t>(contestant.count(reinterpret_cast<const uint8_t*>(text), length)));
}

void RunCorrectnessSection() {
  PrintText(
      "\r\nTests for correctness - 100 / 100 lines expected,\r\nfirst string 5-byte "
      "misaligned:\r\n");
  for (size_t i = 0; i < kContestantCount; ++i) {
    const Contestant& c = kContestants[i];
    PrintText(c.correctnessLabel);
    PrintText("\t");
    if (c.runOnTextA) {
      PrintCount(c, BuiltinTextA());
      PrintText(" / ");
    } else {
      PrintText("--- / ");
    }
    if (c.runOnTextB) {
      PrintCount(c, BuiltinTextB());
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int early = ParseOptions(argc, argv, options);
  if (early >= 0) return early;

  PrintCpuLine();
  RunCorrectnessSection();
  RunCodeSizeSection();
  const bool named = !options.samplePath.empty();
  const int status =
      RunTimedSection({named ? options.samplePath.c_str() : platform::DefaultSamplePath(), named});
  PrintText("Hit any key");
  WaitKey();
  PrintText("\r\n");
  platform::ExitProcess(status);
}
