// The CSV document of a run, from the same derived figures as the report's rows.
#include "export/csv.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "export/utf8_text.h"
#include "results/figures.h"

namespace {

using Fields = std::vector<std::string>;

std::string Line(const Fields& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + CsvField(fields[i]);
  return line + "\r\n";
}

// The shortest decimal text that reads back as the same double; empty for none.
std::string Number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, *value);
  return std::string(text, end.ptr);
}

std::string Whole(uint64_t value) {
  return std::to_string(value);
}

const char* Role(const RoutineRecord& r) {
  return r.contestant       ? "contestant"
         : r.loadCeiling    ? "load ceiling"
         : r.computeCeiling ? "compute ceiling"
                            : "peer";
}

// The columns of a routine's figures, once for its learned measurements (the designed text
// counted call after call) under these names, and once more for its unseen ones (--unseen, every
// call on a text not counted before) with "unseen_" before each.
const Fields kFigureHeader = {
    "median_ticks_per_call", "ticks_low_95",    "ticks_high_95", "cycles_per_byte",
    "core_cycles_per_byte",  "ns_per_call",     "gb_per_s",      "load_ceiling_multiple",
    "ceiling_low_95",        "ceiling_high_95", "err_percent",   "unstable"};

Fields RoutineHeader() {
  Fields header = {
      "sample",      "bytes", "routine", "role", "count", "unit", "calls_per_measurement",
      "measurements"};
  header.insert(header.end(), kFigureHeader.begin(), kFigureHeader.end());
  header.push_back("not_timed");
  for (const std::string& name : kFigureHeader) header.push_back("unseen_" + name);
  return header;
}

// The figure columns of routine r of record; empty fields when it has no measurement.
Fields FigureFields(const RunRecord& record, const RoutineRecord& r) {
  if (r.cyclesPerCall.empty()) return Fields(kFigureHeader.size(), "");
  const RoutineFigures f = DeriveFigures(record, r);
  const auto low = [](const std::optional<MedianInterval>& i) {
    return i ? Number(i->low) : std::string();
  };
  const auto high = [](const std::optional<MedianInterval>& i) {
    return i ? Number(i->high) : std::string();
  };
  // The ceiling is its own unit: no interval for its multiple of itself.
  const bool ceilingInterval = f.ceilingInterval && !r.loadCeiling;
  return {Number(f.medianTicksPerCall),
          low(f.cyclesPerCall),
          high(f.cyclesPerCall),
          Number(f.cyclesPerByte),
          Number(f.coreCyclesPerByte),
          Number(f.nanosecondsPerCall),
          Number(f.gigabytesPerSecond),
          Number(f.ceilingMultiple),
          ceilingInterval ? Number(f.ceilingInterval->low) : "",
          ceilingInterval ? Number(f.ceilingInterval->high) : "",
          Number(f.errPercent),
          f.unstable ? "yes" : "no"};
}

// With --compare or --against, the columns that tell each routine's change.
const Fields kComparisonHeader = {"compared_with",  "change_percent", "change_low_95",
                                  "change_high_95", "verdict",        "change_sentence"};

// One comparison's fields of the routine named `name`; empty ones when it has no row.
Fields OneComparisonFields(const Comparison& c, const std::string& name) {
  for (const ComparisonRow& row : c.rows) {
    if (row.name != name) continue;
    const auto part = [&](double ShiftEstimate::*field) {
      return row.shift ? Number((*row.shift).*field) : std::string();
    };
    return {c.path,
            part(&ShiftEstimate::percent),
            part(&ShiftEstimate::low),
            part(&ShiftEstimate::high),
            VerdictWord(row.verdict),
            RowSentence(c, row)};
  }
  return Fields(kComparisonHeader.size(), "");
}

// With --unseen, the same columns of its comparison on a text counted once (without the file).
const Fields kUnseenComparisonHeader = {"unseen_change_percent", "unseen_change_low_95",
                                        "unseen_change_high_95", "unseen_verdict",
                                        "unseen_change_sentence"};

// The comparison's fields of the routine named `name`, then with --unseen those of its unseen
// comparison, whose sentence says why when it cannot compare; none without a comparison.
Fields ComparisonFields(const Comparison* c, const std::string& name) {
  if (c == nullptr) return {};
  Fields fields = OneComparisonFields(*c, name);
  if (c->unseen) {
    Fields unseen = OneComparisonFields(*c->unseen, name);
    if (!c->unseen->cannotCompare.empty()) unseen.back() = c->unseen->cannotCompare;
    fields.insert(fields.end(), unseen.begin() + 1, unseen.end());
  }
  return fields;
}

// At a cache edge, the columns of the comparison inside the level below: the bytes it timed,
// then the same as the whole sample's without the file.
const Fields kInLevelHeader = {"in_level_bytes",         "in_level_change_percent",
                               "in_level_change_low_95", "in_level_change_high_95",
                               "in_level_verdict",       "in_level_change_sentence"};

// The whole sample's comparison fields of routine `name`, then the in-level ones when there is
// a comparison inside the level (empty ones past its bytes when it has no row or no figures).
Fields ComparedFields(const Comparison* comparison, const Comparison* inLevel,
                      const std::string& name) {
  Fields fields = ComparisonFields(comparison, name);
  if (inLevel == nullptr) return fields;
  const Fields cut = OneComparisonFields(*inLevel, name);
  fields.push_back(Whole(inLevel->sampleBytes));
  fields.insert(fields.end(), cut.begin() + 1, cut.end());
  return fields;
}

std::string RoutineRows(const RunRecord& record, const Comparison* comparison,
                        const Comparison* inLevel) {
  Fields header = RoutineHeader();
  if (comparison != nullptr)
    header.insert(header.end(), kComparisonHeader.begin(), kComparisonHeader.end());
  if (comparison != nullptr && comparison->unseen)
    header.insert(header.end(), kUnseenComparisonHeader.begin(), kUnseenComparisonHeader.end());
  if (inLevel != nullptr) header.insert(header.end(), kInLevelHeader.begin(), kInLevelHeader.end());
  std::string doc = Line(header);
  const std::string sample = record.builtinSample ? "(built-in sample)" : record.samplePath;
  const std::string bytes = record.sampleError.empty() ? Whole(record.sampleSize) : "";
  const RunRecord unseen = UnseenRun(record);
  const std::vector<const RoutineRecord*> unseenRoutines = unseen.Routines();
  const std::vector<const RoutineRecord*> routines = record.Routines();
  for (size_t i = 0; i < routines.size(); ++i) {
    const RoutineRecord* r = routines[i];
    Fields row = {sample, bytes, r->routine, Role(*r)};
    if (r->cyclesPerCall.empty()) {
      row.resize(4 + 4 + kFigureHeader.size(), "");
      row.push_back(!r->skipped.empty()           ? r->skipped
                    : !record.sampleError.empty() ? record.sampleError
                                                  : "not timed");
    } else {
      row.insert(row.end(), {Whole(r->count), r->unit, Whole(r->callsPerMeasurement),
                             Whole(r->cyclesPerCall.size())});
      const Fields figures = FigureFields(record, *r);
      row.insert(row.end(), figures.begin(), figures.end());
      row.push_back("");
    }
    const Fields other = FigureFields(unseen, *unseenRoutines[i]);
    row.insert(row.end(), other.begin(), other.end());
    const Fields compared = ComparedFields(comparison, inLevel, r->routine);
    row.insert(row.end(), compared.begin(), compared.end());
    doc += Line(row);
  }
  return doc;
}

const Fields kSweepHeader = {"record",
                             "routine",
                             "line_shape",
                             "texts",
                             "mean_line_length",
                             "bytes",
                             "line_ends",
                             "regime",
                             "from_bytes",
                             "to_bytes",
                             "median_ticks_per_call",
                             "least_ticks_per_call",
                             "cycles_per_byte",
                             "ns_per_call",
                             "gb_per_s",
                             "fixed_ticks",
                             "fixed_low_95",
                             "fixed_high_95",
                             "ticks_per_byte",
                             "per_byte_low_95",
                             "per_byte_high_95",
                             "ticks_per_line_end",
                             "per_line_end_low_95",
                             "per_line_end_high_95",
                             "ticks_per_block_with_line_end",
                             "per_block_low_95",
                             "per_block_high_95",
                             "ticks_per_surprise",
                             "per_surprise_low_95",
                             "per_surprise_high_95",
                             "r2",
                             "points",
                             "refusal"};

// A sweep's point: a routine on a text, learned or unseen; its ns and GB/s from the least of its
// rounds, the figure the fits of a core's own levels take (the fit rows say their regime).
Fields SweepPointRow(const SweepRecord& sweep, const SweepPoint& p, const RunRecord& record) {
  const SweepText& t = sweep.texts[p.text];
  const std::optional<double> ns = TicksToNanoseconds(std::max(p.leastCycles, 0.0), record);
  Fields row = {"point",
                sweep.routines[p.routine],
                LineShapeName(t.shape),
                p.unseen ? "unseen" : "learned",
                Whole(t.meanLineLength),
                Whole(t.bytes),
                Whole(t.lineEnds),
                "",
                "",
                "",
                Number(p.medianCycles),
                Number(p.leastCycles),
                Number(std::max(p.leastCycles, 0.0) / t.bytes),
                Number(ns),
                Number(GigabytesPerSecond(t.bytes, ns))};
  row.resize(kSweepHeader.size(), "");
  return row;
}

// A sweep's fit: its regime, each coefficient with its interval, or why it was refused.
Fields SweepFitRow(const SweepRecord& sweep, const SweepFit& f) {
  const SweepRegime& regime = sweep.regimes[f.regime];
  Fields row = {"fit",
                sweep.routines[f.routine],
                LineShapeName(f.shape),
                f.unseen ? "unseen" : "learned",
                "",
                "",
                "",
                regime.name,
                Whole(regime.fromBytes),
                Whole(regime.toBytes),
                "",
                "",
                "",
                "",
                ""};
  if (!f.fit) {
    row.resize(kSweepHeader.size() - 1, "");
    row.push_back(f.refusal);
    return row;
  }
  for (const Coefficient& c : {f.fit->fixed, f.fit->perByte, f.fit->perLineEnd, f.fit->perBlock})
    row.insert(row.end(), {Number(c.value), Number(c.low), Number(c.high)});
  if (f.fit->perSurprise) {
    const Coefficient& c = *f.fit->perSurprise;
    row.insert(row.end(), {Number(c.value), Number(c.low), Number(c.high)});
  } else {
    row.insert(row.end(), {"", "", ""});
  }
  row.insert(row.end(), {Number(f.fit->r2), Whole(f.fit->points), ""});
  return row;
}

// The sweep: a row per point, then a row per fit.
std::string SweepRows(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  std::string doc = Line(kSweepHeader);
  for (const SweepPoint& p : sweep.points) doc += Line(SweepPointRow(sweep, p, record));
  for (const SweepFit& f : sweep.fits) doc += Line(SweepFitRow(sweep, f));
  return doc;
}

}  // namespace

std::string CsvField(const std::string& text) {
  const std::string valid = ValidUtf8(text);
  const bool quote = valid.find_first_of(",\"\r\n") != std::string::npos ||
                     (!valid.empty() && (valid.front() == ' ' || valid.back() == ' '));
  if (!quote) return valid;
  std::string out = "\"";
  for (const char c : valid) {
    if (c == '"') out += '"';  // a quote inside a quoted field is doubled
    out += c;
  }
  return out + "\"";
}

std::string RunRecordCsv(const RunRecord& record, const Comparison* comparison,
                         const Comparison* inLevel) {
  return record.sweep ? SweepRows(record) : RoutineRows(record, comparison, inLevel);
}
