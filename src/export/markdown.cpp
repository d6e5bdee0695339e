// The Markdown document of a run: a heading, a list of what was measured on what, and one table.
#include "export/markdown.h"

#include <span>
#include <string_view>
#include <vector>

#include "export/utf8_text.h"
#include "results/figures.h"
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
         "; kilocycles are 1024 time-stamp ticks per call";
}

// The designed run, or a run in rounds: one row per routine, with the 95% interval of its median
// when there are rounds enough for one (6 or more).
std::string RoutineTable(const RunRecord& record) {
  std::string table = Row({"routine", "count", "kilocycles", "95% interval", "cycles/byte",
                           "core cycles/byte", "load ceiling multiple"});
  table += Alignment(1, 6);
  for (const RoutineRecord* r : record.Routines()) {
    std::vector<std::string> cells = {MarkdownText(r->routine) + (r->contestant ? "" : " (peer)")};
    if (!r->skipped.empty() || r->kilocycles.empty()) {
      cells.push_back(r->skipped.empty() ? "-" : "not run: " + MarkdownText(r->skipped));
      cells.resize(7, "-");
      table += Row(cells);
      continue;
    }
    const RoutineFigures f = DeriveFigures(record, *r);
    const RepeatStatistics s = Summarise(std::span<const int32_t>(r->kilocycles));
    cells.push_back(std::to_string(r->count) + " " + MarkdownText(r->unit));
    // Between processes, the median of the process medians, which the interval goes with.
    cells.push_back(f.processes >= 2 && f.cyclesPerCall
                        ? FormatFixed(f.cyclesPerCall->median / kTicksPerKilocycle, 1)
                        : FormatMedian(s.median));
    // Kilocycles, like the median beside it.
    cells.push_back(f.cyclesPerCall ? RangeText(f.cyclesPerCall->low / kTicksPerKilocycle,
                                                f.cyclesPerCall->high / kTicksPerKilocycle, 1)
                                    : "-");
    cells.push_back(FormatFixed(f.cyclesPerByte, 4));
    cells.push_back(FormatFixed(f.coreCyclesPerByte, 4));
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
  std::vector<std::string> heading = {"routine",       "regime",   "bytes",       "lines",
                                      "fixed (ticks)", "per byte", "per line end"};
  if (core) {
    for (const char* h : {"fixed (core cycles)", "per byte", "per line end"}) heading.push_back(h);
  }
  heading.push_back("r²");
  std::string table = Row(heading) + Alignment(4, heading.size() - 4);
  for (const SweepFit& f : sweep.fits) {
    const SweepRegime& regime = sweep.regimes[f.regime];
    std::vector<std::string> cells = {
        MarkdownText(sweep.routines[f.routine]), MarkdownText(regime.name),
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
    }
    cells.push_back(FormatFixed(f.fit->r2, 3) + (f.fit->r2 < kWeakFitR2 ? " (weak)" : ""));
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

std::string RunRecordMarkdown(const RunRecord& record) {
  std::string doc = "## linebench " + std::string(record.sweep ? "sweep" : "run") + "\n\n";
  doc += "- Processor: " + MarkdownText(record.cpuLine) + "\n";
  if (record.sweep) {
    const SweepRecord& sweep = *record.sweep;
    doc += "- Caches: " + MarkdownText(CacheLevelsText(sweep.caches)) + "\n";
    // The texts are by shape, then mean, then size: the first shape's texts of the first size
    // name the means.
    std::string means;
    for (const SweepText& t : sweep.texts) {
      if (t.shape == sweep.texts.front().shape && t.bytes == sweep.texts.front().bytes) {
        means += (means.empty() ? "" : ", ") + std::to_string(t.meanLineLength);
      }
    }
    doc += "- Texts: " + std::to_string(sweep.texts.size()) + " generated CR LF texts, " +
           std::to_string(TextSizes(sweep).size()) +
           " sizes by fixed and random line lengths at means of " + means + " bytes; " +
           MedianOfRoundsText(record.repeat, true) + " of " +
           std::to_string(record.callsPerMeasurement) + " calls each\n";
    doc +=
        "- Model: cycles per call = fixed + per byte × bytes + per line end × line ends, "
        "fitted per routine, cache regime and line shape, with 95% intervals\n\n";
    return doc + FitTable(record);
  }
  doc += "- Sample: " + SampleText(record) + "\n";
  if (!record.sampleError.empty()) return doc + "\nNo timings: the sample could not be used.\n";
  doc += "- Measurement: " + MeasurementText(record) + "\n\n";
  return doc + RoutineTable(record);
}
