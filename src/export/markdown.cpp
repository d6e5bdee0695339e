// The Markdown document of a run: a heading, a list of what was measured on what, and one table.
#include "export/markdown.h"

#include <span>
#include <string_view>
#include <vector>

#include "export/utf8_text.h"
#include "results/figures.h"
#include "results/summary.h"
#include "results/sweep_figures.h"

namespace {

// One table row from its cells.
std::string Row(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + "\n";
}

// The line under the heading row: left-aligned text columns, then right-aligned numbers.
std::string Alignment(size_t textColumns, size_t numberColumns) {
  std::vector<std::string> cells(textColumns, "---");
  cells.resize(textColumns + numberColumns, "---:");
  return Row(cells);
}

std::string SampleText(const RunRecord& record) {
  if (!record.sampleError.empty()) {
    return MarkdownText(record.samplePath) + ": " + MarkdownText(record.sampleError);
  }
  std::string text = record.builtinSample
                         ? "the built-in sample (" + MarkdownText(record.samplePath) + " not found)"
                         : MarkdownText(record.samplePath);
  return text + ", " + std::to_string(record.sampleSize) + " bytes";
}

// The counter's measured rate, which turns ticks into nanoseconds; empty when it is not known.
std::string RateText(const RunRecord& record) {
  if (!record.tscTicksPerSecond) return "";
  return "; the time-stamp counter ticks at " + FormatFixed(*record.tscTicksPerSecond / 1e9, 3) +
         " GHz (against the monotonic clock), GB/s = 10^9 bytes per second";
}

std::string MeasurementText(const RunRecord& record) {
  const std::string calls = std::to_string(record.callsPerMeasurement) + " calls";
  const uint32_t processes = KeptProcesses(record);
  if (processes >= 2) {
    return "median of the medians of " + std::to_string(processes) + " fresh processes, each of " +
           std::to_string(record.repeat) +
           (record.repeat == 1 ? " measurement" : " interleaved rounds") + " of " + calls +
           "; 95% intervals between processes; kilocycles are 1024 time-stamp ticks per call";
  }
  return (record.repeat > 1 ? MedianOfRoundsText(record.repeat, true) + " of " + calls + " each"
                            : "one measurement of " + calls) +
         "; kilocycles are 1024 time-stamp ticks per call" + RateText(record);
}

// The designed run, or a run in rounds: one row per routine, with the 95% interval of its median
// when there are rounds enough for one (6 or more).
std::string RoutineTable(const RunRecord& record) {
  std::string table = Row({"routine", "count", "kilocycles", "95% interval", "ticks/byte",
                           "core cycles/byte", "ns/call", "GB/s", "load ceiling multiple"});
  table += Alignment(1, 8);
  for (const RoutineRecord* r : record.Routines()) {
    std::vector<std::string> cells = {MarkdownText(r->routine) + (r->contestant ? "" : " (peer)")};
    if (!r->skipped.empty() || r->kilocycles.empty()) {
      cells.push_back(r->skipped.empty() ? "-" : "not run: " + MarkdownText(r->skipped));
      cells.resize(9, "-");
      table += Row(cells);
      continue;
    }
    const RoutineFigures f = DeriveFigures(record, *r);
    const RepeatStatistics s = Summarise(std::span<const int64_t>(r->cyclesPerCall));
    cells.push_back(std::to_string(r->count) + " " + MarkdownText(r->unit));
    // The median ticks per call in kilocycles, to two decimals like the interval beside it, so
    // that the median lies inside its interval (the report's whole kilocycles are truncated);
    // between processes, the median of the process medians, which the interval goes with.
    cells.push_back(
        FormatFixed((f.processes >= 2 && f.cyclesPerCall ? f.cyclesPerCall->median : s.median) /
                        kTicksPerKilocycle,
                    2));
    cells.push_back(f.cyclesPerCall ? RangeText(f.cyclesPerCall->low / kTicksPerKilocycle,
                                                f.cyclesPerCall->high / kTicksPerKilocycle, 2)
                                    : "-");
    cells.push_back(FormatFixed(f.cyclesPerByte, 4));
    cells.push_back(FormatFixed(f.coreCyclesPerByte, 4));
    cells.push_back(f.nanosecondsPerCall ? NanosecondsText(*f.nanosecondsPerCall) : "-");
    cells.push_back(FormatFixed(f.gigabytesPerSecond, 2));
    std::string multiple = FormatFixed(f.ceilingMultiple, 2);
    if (f.ceilingInterval) {
      multiple += " (" + RangeText(f.ceilingInterval->low, f.ceilingInterval->high, 2) + ")";
    }
    cells.push_back(multiple);
    table += Row(cells);
  }
  return table;
}

// "value ± half" of a coefficient, scaled, with decimals.
std::string WithInterval(const Coefficient& c, double factor, int decimals) {
  return FormatFixed(c.value * factor, decimals) + " ± " +
         FormatFixed((c.high - c.low) / 2 * factor, decimals);
}

// A sweep: one row per routine, regime and line shape.
std::string FitTable(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  const std::optional<double> core = record.coreClockPerTsc;
  std::vector<std::string> heading = {"routine",  "regime",       "texts",
                                      "bytes",    "lines",        "fixed (ticks)",
                                      "per byte", "per line end", "per block"};
  if (core) {
    for (const char* h : {"fixed (core cycles)", "per byte", "per line end", "per block"}) {
      heading.push_back(h);
    }
  }
  heading.push_back("r²");
  std::string table = Row(heading) + Alignment(5, heading.size() - 5);
  for (const SweepFit& f : sweep.fits) {
    const SweepRegime& regime = sweep.regimes[f.regime];
    std::vector<std::string> cells = {
        MarkdownText(sweep.routines[f.routine]), MarkdownText(regime.name),
        f.unseen ? "unseen" : "learned",
        std::to_string(regime.fromBytes) + " to " + std::to_string(regime.toBytes),
        LineShapeName(f.shape)};
    if (!f.fit) {
      cells.push_back("no fit: " + MarkdownText(f.refusal));
      cells.resize(heading.size(), "-");
      table += Row(cells);
      continue;
    }
    std::vector<double> factors = {1};
    if (core) factors.push_back(*core);
    for (const double factor : factors) {
      cells.push_back(WithInterval(f.fit->fixed, factor, 0));
      cells.push_back(WithInterval(f.fit->perByte, factor, 4));
      cells.push_back(WithInterval(f.fit->perLineEnd, factor, 2));
      cells.push_back(WithInterval(f.fit->perBlock, factor, 2));
    }
    cells.push_back(FormatFixed(f.fit->r2, 3) + (f.fit->r2 < kWeakFitR2 ? " (weak)" : ""));
    table += Row(cells);
  }
  return table;
}

// The holdout texts: one row per routine, text and learned or unseen, the prediction of its
// regime's fit over every shape beside the figure its fits take; empty when the sweep has none.
std::string HoldoutTable(const SweepRecord& sweep) {
  const std::vector<HoldoutPrediction> predictions = HoldoutPredictions(sweep);
  if (predictions.empty()) return "";
  const std::vector<std::string> heading = {"routine",   "regime",    "texts",
                                            "bytes",     "line ends", "blocks",
                                            "predicted", "measured",  "predicted/measured"};
  std::string table =
      "\nPredicted for the real-looking holdout texts, which no fit saw; measured: " +
      FittedFiguresText(sweep) + ":\n\n" + Row(heading) + Alignment(3, heading.size() - 3);
  for (const HoldoutPrediction& p : predictions) {
    const SweepText& text = sweep.texts[p.text];
    std::vector<std::string> cells = {
        MarkdownText(sweep.routines[p.routine]),
        p.regime < sweep.regimes.size() ? MarkdownText(sweep.regimes[p.regime].name) : "-",
        p.unseen ? "unseen" : "learned",
        std::to_string(text.bytes),
        std::to_string(text.lineEnds),
        std::to_string(text.blocks)};
    if (p.predicted) {
      cells.push_back(FormatFixed(*p.predicted, 0));
      cells.push_back(FormatFixed(p.measured, 0));
      cells.push_back(p.measured > 0 ? FormatFixed(*p.predicted / p.measured, 3) : "-");
    } else {
      cells.push_back("no prediction: " + MarkdownText(p.refusal));
      cells.push_back(FormatFixed(p.measured, 0));
      cells.push_back("-");
    }
    table += Row(cells);
  }
  return table;
}

}  // namespace

std::string MarkdownText(const std::string& text) {
  std::string out;
  for (const char c : ValidUtf8(text)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';  // a line end would end the table row
    } else {
      if (std::string_view("\\`*_[]<>|~&").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
  return out;
}

namespace {

// A comparison's table, what its two figures are, and one sentence per row.
std::string ComparisonTable(const Comparison& c) {
  std::string doc =
      Row({"routine", "figure", "base", "changed", "change", "95% interval", "verdict"}) +
      Row({"---", "---", "---:", "---:", "---:", "---:", "---"});
  for (const ComparisonRow& row : c.rows) {
    const int decimals = row.multiples ? 2 : 1;
    doc += Row({MarkdownText(row.name), row.multiples ? "x ceiling" : "kilocycles",
                FormatFixed(row.base, decimals), FormatFixed(row.changed, decimals),
                row.shift ? FormatSignedPercent(row.shift->percent) : "-",
                row.shift ? FormatSignedPercent(row.shift->low) + " to " +
                                FormatSignedPercent(row.shift->high)
                          : NoIntervalText(c),
                MarkdownText(VerdictWord(row.verdict))});
  }
  doc += "\n- " + MarkdownText(FiguresText(c)) + "\n";
  for (const ComparisonRow& row : c.rows) doc += "- " + MarkdownText(RowSentence(c, row)) + "\n";
  return doc;
}

// With --compare or --against: the comparison's table and one sentence per row, and with
// --unseen the same of its comparison on a text counted once.
std::string ComparisonSection(const Comparison& c) {
  std::string doc = "\n### Compared with " + MarkdownText(c.path);
  if (c.cutTo != 0) {
    doc += " on the sample's first " + std::to_string(c.sampleBytes) + " bytes (--size " +
           std::to_string(c.cutTo) + ", inside a cache level)";
  }
  doc += "\n\n";
  if (!c.cannotCompare.empty())
    return doc + "Cannot compare: " + MarkdownText(c.cannotCompare) + "\n";
  doc += "- Base: " + MarkdownText(c.baseName + " (linebench " + c.baseVersion + ")") +
         "; changed: " + MarkdownText(c.changedName + " (linebench " + c.changedVersion + ")") +
         "\n\n";
  doc += ComparisonTable(c);
  if (!c.unseen) return doc;
  doc += "\n#### On a text counted once\n\n";
  if (!c.unseen->cannotCompare.empty())
    return doc + "Cannot compare: " + MarkdownText(c.unseen->cannotCompare) + "\n";
  return doc + ComparisonTable(*c.unseen);
}

}  // namespace

std::string RunRecordMarkdown(const RunRecord& record, const Comparison* comparison,
                              const Comparison* inLevel) {
  std::string doc = "## linebench " + std::string(record.sweep ? "sweep" : "run") + "\n\n";
  doc += "- Processor: " + MarkdownText(record.cpuLine) + "\n";
  if (record.sweep) {
    const SweepRecord& sweep = *record.sweep;
    doc += "- Caches: " + MarkdownText(CacheLevelsText(sweep.caches)) + "\n";
    // The texts are by shape, then mean, then size: the first shape's texts of the first size
    // name the means.
    std::string means;
    for (const SweepText& t : sweep.texts) {
      if (t.shape == sweep.texts.front().shape && t.bytes == sweep.texts.front().bytes &&
          t.shape != LineShape::kHoldout) {
        means += (means.empty() ? "" : ", ") + std::to_string(t.meanLineLength);
      }
    }
    doc += "- Texts: " + std::to_string(sweep.texts.size()) + " generated CR LF texts, " +
           std::to_string(TextSizes(sweep).size()) +
           " sizes by fixed and random line lengths at means of " + means + " bytes; " +
           MedianOfRoundsText(record.repeat, true) + " of " +
           std::to_string(record.callsPerMeasurement) +
           " calls each (fewer, within the time budget, past the sample's capacity)\n";
    if (!sweep.sizeCap.empty()) doc += "- Sizes: " + MarkdownText(sweep.sizeCap) + "\n";
    for (const SweepRegime& regime : sweep.regimes) {
      const std::string spill = SpillText(sweep, regime);
      if (!spill.empty()) doc += "- Sizes: " + MarkdownText(spill) + "\n";
    }
    doc +=
        "- Model: cycles per call = fixed + per byte × bytes + per line end × line ends + per "
        "block × blocks with a line end (" +
        std::to_string(kLineEndBlockBytes) +
        "-byte blocks holding an LF), fitted per routine, cache regime and line shape, with 95% "
        "intervals\n\n";
    return doc + FitTable(record) + HoldoutTable(sweep);
  }
  doc += "- Sample: " + SampleText(record) + "\n";
  if (!record.sampleError.empty()) return doc + "\nNo timings: the sample could not be used.\n";
  doc += "- Measurement: " + MeasurementText(record) + "\n";
  if (!record.sampleNote.empty()) doc += "- Note: " + MarkdownText(record.sampleNote) + "\n";
  doc += "\n";
  if (HasUnseen(record)) {
    // The same table twice, from the learned measurements and from the unseen ones.
    doc += "Learned: each measurement counts the sample " +
           std::to_string(record.callsPerMeasurement) + " times over.\n\n" + RoutineTable(record) +
           "\nUnseen: every call counts a text it has not counted before (" +
           UnseenTextsInBrief(record.unseenTexts) + "), as a file counted once.\n\n" +
           RoutineTable(UnseenRun(record));
  } else {
    doc += RoutineTable(record);
  }
  if (const std::vector<std::string> lines = RunSummaryLines(record); !lines.empty()) {
    doc += "\n### Summary\n\n";
    for (const std::string& line : lines) doc += "- " + MarkdownText(line) + "\n";
  }
  if (comparison != nullptr && !comparison->cacheEdgeNote.empty())
    doc += "\n- Note: " + MarkdownText(comparison->cacheEdgeNote) + "\n";
  if (inLevel != nullptr) doc += ComparisonSection(*inLevel);
  if (comparison != nullptr) doc += ComparisonSection(*comparison);
  return doc;
}
