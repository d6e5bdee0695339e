// The summary's lines through PrintText.
#include "report/summary_lines.h"

#include "console/console.h"

// An empty list prints nothing, not even the closing LF, so a missing summary leaves no gap.
void PrintSummary(const RunRecord& record) {
  const std::vector<std::string> lines = RunSummaryLines(record);
  if (lines.empty()) return;
  for (const std::string& line : lines) {
    PrintText((line + "\r\n").c_str());
  }
  PrintText("\n");
}
