// The --compare and --against table on the console: the same columns for both, then one sentence
// per row in the wording every output shares, then how the intervals were taken.
#include "report/comparison_table.h"

#include "console/console.h"
#include "results/figures.h"
#include "stats/between_processes.h"

namespace {

// "this build (linebench 1.1.0 (abc1234), 5 processes)"
std::string Side(const std::string& name, const std::string& version, uint32_t processes,
                 const char* unit) {
  // A count below two is left out: with 1 process the side reads "base (linebench 1.1.0)", and
  // from 2 up the count and its unit follow the version.
  return name + " (linebench " + version +
         (processes >= 2 ? ", " + std::to_string(processes) + " " + unit : std::string()) + ")";
}

// Every line built here ends in CR LF, so the table can be appended directly. The line naming the
// two sides is unconditional; the lines after it appear when something other than the code could
// explain a change, or could not be checked.
std::string Heading(const Comparison& c) {
  // With paired rounds the counts of both sides are numbers of pairs, so the same unit serves base
  // and changed.
  const char* unit = c.basis == ComparisonBasis::kPairs ? "pairs" : "processes";
  std::string text =
      c.against ? "Against " + c.path + ", in " +
                      (c.basis == ComparisonBasis::kPairs ? "paired rounds of the two builds"
                                                          : "alternating processes") +
                      ": "
                : "Compared with " + c.path + ": ";
  text += "base " + Side(c.baseName, c.baseVersion, c.baseProcesses, unit) + ", changed " +
          Side(c.changedName, c.changedVersion, c.changedProcesses, unit) + "\r\n";
  if (c.compilerDiffers) {
    text +=
        "The compiler differs: base " + c.baseCompiler + ", changed " + c.changedCompiler + "\r\n";
  }
  if (c.counterFlagsDiffer) {
    text += "The counters' flags differ: base " + c.baseCounterFlags + ", changed " +
            c.changedCounterFlags + "\r\n";
  }
  if (!c.sampleHashChecked) {
    text +=
        "The saved run holds no hash of its sample (an older linebench): only its size was "
        "checked\r\n";
  }
  return text;
}

// The column widths of the heading and of the rows have to match: 22, 11, 9, 9, 9 and 20, then the
// verdict unpadded at the end. Change a width in both places, and in both branches of the change
// column.
std::string Table(const Comparison& c) {
  std::string text = Padded("routine", 22) + Padded("figure", 11) + Padded("base", 9) +
                     Padded("changed", 9) + Padded("change", 9) + Padded("95% interval", 20) +
                     "verdict\r\n";
  for (const ComparisonRow& row : c.rows) {
    // Multiples of the ceiling are small ratios, so they get a second decimal; kilocycles get one.
    const int decimals = row.multiples ? 2 : 1;
    text += Padded(row.name, 22) + Padded(row.multiples ? "x ceiling" : "kilocycles", 11) +
            Padded(FormatFixed(row.base, decimals), 9) +
            Padded(FormatFixed(row.changed, decimals), 9);
    // A row without a shift has no interval, so its change is the plain ratio of the two figures:
    // base 200 and changed 210 give (210 / 200 - 1) * 100, or 5 percent. The shift's own numbers
    // are in percent already and are not scaled here.
    if (row.shift) {
      text += Padded(FormatSignedPercent(row.shift->percent), 9) +
              Padded(FormatSignedPercent(row.shift->low) + " to " +
                         FormatSignedPercent(row.shift->high),
                     20);
    } else {
      text += Padded(FormatSignedPercent((row.changed / row.base - 1) * 100), 9) +
              Padded("too few rounds", 20);
    }
    text += std::string(VerdictWord(row.verdict)) + "\r\n";
  }
  return text;
}

// How the changes and their intervals were taken, and what the verdicts rest on.
std::string Method(const Comparison& c) {
  const std::string threshold = FormatFixed(c.thresholdPercent, 1);
  const std::string rule = "Faster or slower: the interval excludes zero and the change is over " +
                           threshold + "%; no change: the whole interval within " + threshold +
                           "% either way.\r\n";
  const std::string figures = FiguresText(c) + ".\r\n";
  // Each basis but kRounds returns from inside the switch; kRounds breaks out to the text after
  // it, which says why there is no verdict and how to get one.
  switch (c.basis) {
    case ComparisonBasis::kPairs:
      return figures + "Per pair the median of the rounds' ratios; between pairs Student's t. " +
             rule;
    case ComparisonBasis::kProcesses:
      return figures + "Between processes Welch's t. " + rule;
    case ComparisonBasis::kInvocations:
      // This test comes before machinePercent is read below. Without the controls' movement the
      // text asks for more peers and leaves out the rule for faster or slower, as no verdict was
      // reached by it.
      if (!c.machinePercent) {
        return "Across invocations the machine's state moves every figure: a verdict needs " +
               std::to_string(kMinControls) + " peers or more in both runs as controls (" +
               std::to_string(c.controls) + " here).\r\n";
      }
      return "Across invocations each change on multiples is taken over the " +
             std::to_string(c.controls) + " controls' (peers no build changes), which moved " +
             FormatSignedPercent(*c.machinePercent) +
             "; its interval widened by their spread.\r\n" + rule;
    case ComparisonBasis::kRounds:
      break;
  }
  return "No verdict from rounds: a verdict needs " + std::to_string(kVerdictProcesses) +
         " processes or more on each side: save runs made with --processes K, or measure both "
         "builds at once with --against OTHER.\r\n";
}

// The table, its sentences and its method.
std::string Body(const Comparison& c) {
  std::string text = Table(c);
  // The sentences follow the rows' order in the table.
  for (const ComparisonRow& row : c.rows) text += RowSentence(c, row) + "\r\n";
  return text + Method(c);
}

// --unseen: the same comparison on the figures of a text counted once, or why there is none.
std::string UnseenSection(const Comparison& unseen) {
  std::string text =
      "On a text counted once (--unseen: every call on a text it has not counted "
      "before):\r\n";
  // The reason takes the place of the table, so Body is not called on a comparison that failed.
  if (!unseen.cannotCompare.empty())
    return text + "Cannot compare: " + unseen.cannotCompare + "\r\n";
  return text + Body(unseen);
}

}  // namespace

void PrintComparisons(const Comparisons& comparisons) {
  // This return has to come first, as back() on an empty vector is undefined.
  if (comparisons.empty()) return;
  // The whole sample's comparison is the last of the list; the note is taken from it alone, so it
  // prints once, ahead of every size.
  const Comparison& whole = comparisons.back();
  if (!whole.cacheEdgeNote.empty()) PrintText(("Note: " + whole.cacheEdgeNote + "\r\n").c_str());
  for (const Comparison& c : comparisons) {
    if (comparisons.size() > 1) {
      // A cutTo of 0 marks the whole sample. A cut one reads, for 32768, "On the sample's first
      // 32000 bytes (--size 32768, inside a cache level)", and a sampleBytes of 0 drops the
      // number.
      const std::string size =
          c.cutTo != 0 ? "On the sample's first " +
                             (c.sampleBytes != 0 ? std::to_string(c.sampleBytes) + " bytes"
                                                 : std::string("bytes")) +
                             " (--size " + std::to_string(c.cutTo) + ", inside a cache level)"
                       : "On the whole sample, " + std::to_string(c.sampleBytes) + " bytes";
      PrintText(
          (size + (c.cannotCompare.empty() ? ":" : ": cannot compare: " + c.cannotCompare) + "\r\n")
              .c_str());
    }
    // A size that cannot be compared has had its reason in the heading above; the loop goes on to
    // the next size.
    if (c.cannotCompare.empty()) PrintComparison(c);
  }
}

// Does not look at the comparison's own cannotCompare, so the caller has to; the unseen comparison
// inside it is checked by UnseenSection.
void PrintComparison(const Comparison& c) {
  std::string text = Heading(c) + Body(c);
  if (c.unseen) text += UnseenSection(*c.unseen);
  PrintText((text + "\n").c_str());
}
