// The --compare table on the console.
#include "report/comparison_table.h"

#include "console/console.h"
#include "results/figures.h"
#include "stats/between_processes.h"

void PrintComparison(const Comparison& c) {
  std::string text =
      c.against ? c.path + " against this build, in alternating processes: this linebench " +
                      c.oldVersion + ", that linebench " + c.newVersion + "\r\n"
                : "Compared with " + c.path + ": then linebench " + c.oldVersion +
                      ", now linebench " + c.newVersion + "\r\n";
  const std::string then = c.against ? "this " : "then ", now = c.against ? ", that " : ", now ";
  if (c.compilerDiffers)
    text += "The compiler differs: " + then + c.oldCompiler + now + c.newCompiler + "\r\n";
  if (c.counterFlagsDiffer) {
    text += "The counters' flags differ: " + then + c.oldCounterFlags + now + c.newCounterFlags +
            "\r\n";
  }
  if (!c.sampleHashChecked) {
    text +=
        "The saved run holds no hash of its sample (an older linebench): only its size was "
        "checked\r\n";
  }
  text += Padded("routine", 22) + Padded("figure", 11) + Padded(c.against ? "this" : "old", 9) +
          Padded(c.against ? "that" : "new", 9) + Padded("change", 9) + Padded("95% interval", 20) +
          "verdict\r\n";
  for (const ComparisonRow& row : c.rows) {
    const int decimals = row.multiples ? 2 : 1;
    text += Padded(row.name, 22) + Padded(row.multiples ? "x ceiling" : "kilocycles", 11) +
            Padded(FormatFixed(row.oldMedian, decimals), 9) +
            Padded(FormatFixed(row.newMedian, decimals), 9);
    if (row.shift) {
      text += Padded(FormatSignedPercent(row.shift->percent), 9) +
              Padded(FormatSignedPercent(row.shift->low) + " to " +
                         FormatSignedPercent(row.shift->high),
                     20);
    } else {
      text += Padded(FormatSignedPercent((row.newMedian / row.oldMedian - 1) * 100), 9) +
              Padded("too few rounds", 20);
    }
    text += std::string(VerdictWord(row.verdict)) + "\r\n";
  }
  const std::string counts =
      std::to_string(c.oldProcesses) + " and " + std::to_string(c.newProcesses) + " processes";
  if (c.processLevel) {
    text += "Changes and intervals between processes (" + counts +
            " kept): Welch's t on the logarithms of the process medians.\r\n";
  } else {
    // Rounds of one process share the state it carries (layout, pages, the machine's seconds), so
    // two processes differ by more than their rounds show: no verdict from them.
    text += "No verdict: the intervals cover the rounds of " + counts +
            ", not the state a process carries; a verdict needs " +
            std::to_string(kVerdictProcesses) +
            " processes or more on each side:\r\nsave runs made with --processes K, or measure "
            "both builds at once with --against OTHER.\r\n";
  }
  PrintText((text + "\n").c_str());
}
