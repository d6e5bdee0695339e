// The summary's lines through PrintText.
#include "report/summary_lines.h"

#include "console/console.h"

void PrintSummary(const RunSummary& summary) {
  for (const std::string& line : SummaryLines(summary)) {
    PrintText((line + "\r\n").c_str());
  }
  PrintText("\n");
}
