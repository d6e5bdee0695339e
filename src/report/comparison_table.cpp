// The --compare table on the console.
#include "report/comparison_table.h"

#include "build_facts.h"
#include "console/console.h"
#include "results/figures.h"

void PrintComparison(const Comparison& c) {
  std::string text = "Compared with " + c.path + ": then linebench " + c.oldVersion +
                     ", now linebench " + c.newVersion + "\r\n";
  if (c.compilerDiffers)
    text +=
        "The compiler differs: then " + c.oldCompiler + ", now " + build_facts::kCompiler + "\r\n";
  if (c.counterFlagsDiffer) {
    text += "The counters' flags differ: then " + c.oldCounterFlags + ", now " +
            build_facts::kCounterFlags + "\r\n";
  }
  if (!c.sampleHashChecked) {
    text +=
        "The saved run holds no hash of its sample (an older linebench): only its size was "
        "checked\r\n";
  }
  text += Padded("routine", 22) + Padded("figure", 11) + Padded("old", 9) + Padded("new", 9) +
          Padded("change", 9) + Padded("95% interval", 20) + "verdict\r\n";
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
    text += std::string(VerdictText(row.verdict)) + "\r\n";
  }
  // The intervals treat the rounds as independent. They are not when the machine's state lasts
  // longer than a run: then the two processes differ by more than their rounds show.
  text +=
      "The intervals cover the rounds of each run, not a state of the machine that lasts a whole "
      "run;\r\nrepeat both runs in alternation before trusting a verdict.\r\n";
  PrintText((text + "\n").c_str());
}
