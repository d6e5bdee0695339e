// The Markdown document of a run: a heading, a list of what was measured on what, and one table.
#include "results/markdown.h"

#include <cmath>
#include <span>
#include <vector>

#include "results/figures.h"
#include "results/sweep_report.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t i) {
  // The cast matters where plain char is signed: a byte such as 0xE2 would then be negative and
  // fail each range test below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out since they could only begin overlong forms of ASCII. They fall
  // through to the 0 at the end of the chain, as do continuation bytes 0x80 to 0xBF standing where
  // a lead should be.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected here, before the reads of the following
  // bytes, which would otherwise run past the end.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  // The second byte has passed its narrower range already, so only the third and fourth are left;
  // for a two-byte sequence the loop does not run.
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// One table row from its cells.
std::string Row(const std::vector<std::string>& cells) {
  // Cells {"a", "b"} give "| a | b |" and a line end. Nothing is escaped here, so text from
  // outside must have gone through MarkdownText first, or a "|" in it would split the cell.
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + "\n";
}

// The line under the heading row: left-aligned text columns, then right-aligned numbers.
std::string Alignment(size_t textColumns, size_t numberColumns) {
  std::vector<std::string> cells(textColumns, "---");
  // resize fills only the cells it adds, so the first textColumns keep "---": Alignment(1, 2)
  // gives "| --- | ---: | ---: |".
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
  return record.repeat > 1
             ? "median of " + std::to_string(record.repeat) + " interleaved rounds of " + calls +
                   " each; kilocycles are 1024 "
                   "time-stamp ticks per call"
             : "one measurement of " + calls + "; kilocycles are 1024 time-stamp ticks per call";
}

// The designed run, or a run in rounds: one row per routine.
std::string RoutineTable(const RunRecord& record) {
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  const std::optional<double> ceilingPerByte =
      ceiling != nullptr ? CyclesPerByte(*ceiling, record.sampleSize) : std::nullopt;
  std::string table =
      Row({"routine", "count", "kilocycles", "min to max", "cycles/byte", "load ceiling multiple"});
  table += Alignment(1, 5);
  // Pointers into the record's own vectors, which stay unchanged while the table is built;
  // contestants come before peers.
  std::vector<const RoutineRecord*> routines;
  for (const RoutineRecord& r : record.contestants) routines.push_back(&r);
  for (const RoutineRecord& r : record.peers) routines.push_back(&r);
  for (const RoutineRecord* r : routines) {
    const std::string name = MarkdownText(r->routine) + (r->contestant ? "" : " (peer)");
    // The reason takes the count column and dashes fill the rest, so the row keeps the heading's
    // six cells.
    if (!r->skipped.empty()) {
      table += Row({name, "not run: " + MarkdownText(r->skipped), "-", "-", "-", "-"});
      continue;
    }
    // Neither skipped nor timed: the row still appears, and Summarise below is reached only with
    // at least one value.
    if (r->kilocycles.empty()) {
      table += Row({name, "-", "-", "-", "-", "-"});
      continue;
    }
    const RepeatStatistics s = Summarise(std::span<const int32_t>(r->kilocycles));
    const std::optional<double> perByte = CyclesPerByte(*r, record.sampleSize);
    table += Row(
        {name, std::to_string(r->count) + " " + MarkdownText(r->unit), FormatMedian(s.median),
         r->kilocycles.size() > 1 ? std::to_string(s.minimum) + " to " + std::to_string(s.maximum)
                                  : "-",
         FormatFixed(perByte, 4), FormatFixed(CeilingMultiple(perByte, ceilingPerByte), 2)});
  }
  return table;
}

// "value ± half" of a coefficient, scaled, with decimals.
std::string WithInterval(const Coefficient& c, double factor, int decimals) {
  // The half width is scaled by the same factor as the value: value 12, low 10, high 14 and factor
  // 1.5 give 18 ± 3.
  return CostText(c.value * factor, decimals) + " ± " +
         CostText((c.high - c.low) / 2 * factor, decimals);
}

// A sweep: one row per routine, regime and line shape.
std::string FitTable(const RunRecord& record) {
  // Dereferenced unchecked: the caller must have made sure that the record holds a sweep.
  const SweepRecord& sweep = *record.sweep;
  const std::optional<double> core = record.coreClockPerTsc;
  std::vector<std::string> heading = {"routine",       "regime",   "bytes",       "lines",
                                      "fixed (ticks)", "per byte", "per line end"};
  if (core) {
    for (const char* h : {"fixed (core cycles)", "per byte", "per line end"}) heading.push_back(h);
  }
  heading.push_back("r²");
  // The heading has 8 columns, or 11 with a core clock. Taking the number columns from its size
  // keeps the alignment row in step with it.
  std::string table = Row(heading) + Alignment(4, heading.size() - 4);
  for (const SweepFit& f : sweep.fits) {
    const SweepRegime& regime = sweep.regimes[f.regime];
    std::vector<std::string> cells = {
        MarkdownText(sweep.routines[f.routine]), MarkdownText(regime.name),
        std::to_string(regime.fromBytes) + " to " + std::to_string(regime.toBytes),
        LineShapeName(f.shape)};
    if (!f.fit) {
      // The refusal stands in the first number column, and resize pads the row with dashes to the
      // heading's width.
      cells.push_back("no fit: " + MarkdownText(f.refusal));
      cells.resize(heading.size(), "-");
      table += Row(cells);
      continue;
    }
    // Factor 1 leaves the coefficients in ticks; the core clock per tick turns them into core
    // cycles. The order must match the heading, ticks first.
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

// Walks the text one UTF-8 sequence at a time, so that escaping looks only at ASCII characters and
// longer sequences are copied whole.
std::string MarkdownText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no UTF-8 sequence here
      // Stepping a single byte lets the scan pick up again at the next one: the bytes C3 28 become
      // U+FFFD followed by "(".
      ++i;
      continue;
    }
    const char c = text[i];
    if (length == 1 && static_cast<unsigned char>(c) < 0x20) {
      out += ' ';  // a line end would end the table row
    } else if (length == 1 && std::string_view("\\`*_[]<>|~&").find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else {
      out.append(text, i, length);
    }
    i += length;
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
    // name the means, and the first mean's texts the sizes.
    std::string means;
    size_t sizes = 0;
    for (const SweepText& t : sweep.texts) {
      // With 2 shapes, 3 means and 4 sizes there are 24 texts; the first shape has 12, of which 3
      // share the first size and supply the means, and 4 share the first mean and are counted as
      // sizes. front() is evaluated only inside the loop, so an empty list does not reach it.
      if (t.shape != sweep.texts.front().shape) continue;
      if (t.bytes == sweep.texts.front().bytes) {
        means += (means.empty() ? "" : ", ") + std::to_string(t.meanLineLength);
      }
      sizes += t.meanLineLength == sweep.texts.front().meanLineLength;
    }
    doc += "- Texts: " + std::to_string(sweep.texts.size()) + " generated CR LF texts, " +
           std::to_string(sizes) + " sizes by fixed and random line lengths at means of " + means +
           " bytes; median of " + std::to_string(sweep.rounds) + " interleaved rounds of " +
           std::to_string(record.callsPerMeasurement) + " calls each\n";
    // The blank line at the end closes the list, so that the table after it is not read as part of
    // the last item.
    doc +=
        "- Model: cycles per call = fixed + per byte × bytes + per line end × line ends, "
        "fitted per routine, cache regime and line shape, with 95% intervals\n\n";
    return doc + FitTable(record);
  }
  doc += "- Sample: " + SampleText(record) + "\n";
  // The sample line above already carries the error text, so the document ends here without a
  // measurement line or a table.
  if (!record.sampleError.empty()) return doc + "\nNo timings: the sample could not be used.\n";
  doc += "- Measurement: " + MeasurementText(record) + "\n\n";
  return doc + RoutineTable(record);
}
