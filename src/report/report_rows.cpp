// The rows of a run measured in rounds or processes as a table that fits a terminal: for each
// routine its median kilocycles per call with the 95% interval, err%, nanoseconds per call, GB/s
// and multiple of the load ceiling, then short marks (its bound, instability, fewer calls,
// migrations, the C runtime's code, the verdict); with --unseen a second line of the same figures
// on texts counted once; under the table a legend of what the columns and the marks shown are.
#include "report/report_rows.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/platform.h"
#include "results/cache_edge.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

// Prints text through PrintText.
void Print(const std::string& text) {
  PrintText(text.c_str());
}

// The columns, as wide as their widest figure usually is; a wider figure pushes the rest right
// rather than being cut, and the marks then wrap.
constexpr size_t kNameWidth = 20;
constexpr size_t kMedianWidth = 9, kIntervalWidth = 14, kErrWidth = 6, kBetweenWidth = 6;
constexpr size_t kNsWidth = 9, kGbWidth = 8, kMultipleWidth = 7, kVerdictWidth = 11;
constexpr size_t kMarksIndent = 24;  // where marks wrap to when the figures leave them no room

// What the table shows: its optional columns, and which marks appear (for the legend).
struct Table {
  bool processes = false, peers = false, verdicts = false, unseen = false;
  bool bound = false, unstable = false, calls = false, migrated = false, runtime = false;
};

// text from column `column` on, broken at blanks so that no line passes width; the lines after
// the first start at column indent.
std::string Wrap(const std::string& text, size_t width, size_t column, size_t indent) {
  std::string out, word;
  size_t at = column;
  bool lineStart = true;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!lineStart && at + 1 + word.size() > width) {
      out += "\r\n" + std::string(indent, ' ');
      at = indent;
      lineStart = true;
    }
    if (!lineStart) out += ' ', ++at;
    out += word;
    at += word.size();
    lineStart = false;
    word.clear();
  };
  for (const char c : text) {
    if (c == ' ') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return out + "\r\n";
}

// Kilocycles of ticks to the precision a reader compares, set by `scale` (the median), so that a
// median and its interval have the same decimals: two below 10, one below 100, then none. Noise
// below zero reads as zero, as every per-call figure does.
std::string Kilocycles(double ticks, double scale) {
  const double k = std::max(scale, 0.0) / kTicksPerKilocycle;
  return FormatFixed(std::max(ticks, 0.0) / kTicksPerKilocycle, k < 10 ? 2 : k < 100 ? 1 : 0);
}

// The marks of a row, most telling first: the bound that holds for a routine with two ceilings,
// why it is unstable, fewer calls than designed, migrations, and the C runtime's code; each noted
// in table for the legend.
std::vector<std::string> Marks(const RunRecord& record, const RoutineRecord& routine,
                               const RoutineFigures& f, Table& table) {
  std::vector<std::string> marks;
  if (f.bound) {
    marks.push_back(std::string(f.bound[0] == 'c' ? "compute" : "load") + "-bound " +
                    FormatFixed(f.boundMultiple, 2) + "x");
    table.bound = true;
  }
  if (f.unstable) {
    marks.push_back(f.belowCeiling ? "unstable: below ceiling" : "unstable");
    table.unstable = true;
  }
  if (routine.callsPerMeasurement != record.callsPerMeasurement || routine.otherCalls != 0) {
    marks.push_back(std::to_string(routine.callsPerMeasurement) + " calls" +
                    (routine.otherCalls != 0 ? " (or " + std::to_string(routine.otherCalls) + ")"
                                             : std::string()));
    table.calls = true;
  }
  if (f.migrations > 0) {
    marks.push_back("migrated " + std::to_string(f.migrations) + "/" +
                    std::to_string(routine.migrated.size()));
    table.migrated = true;
  }
  if (routine.memchr) {
    marks.push_back("C runtime's memchr");
    table.runtime = true;
  }
  return marks;
}

// The verdict of the comparison's row of that name (of its unseen comparison, for an unseen
// line); "-" when it has none.
std::string VerdictOf(const Comparison* comparison, const std::string& name, bool unseen) {
  const Comparison* c = unseen ? comparison->unseen.get() : comparison;
  if (c == nullptr) return "-";
  for (const ComparisonRow& row : c->rows) {
    if (row.name == name) return VerdictWord(row.verdict);
  }
  return "-";
}

// The figure columns of one row, from its name on.
std::string FigureColumns(const std::string& name, const RoutineFigures& f, const Table& table) {
  const double median = f.medianTicksPerCall.value_or(0);
  std::string line =
      Padded(name, kNameWidth) + Padded(Kilocycles(median, median), kMedianWidth, true);
  std::string interval = "-";
  if (f.cyclesPerCall) {
    interval =
        Kilocycles(f.cyclesPerCall->low, median) + "-" + Kilocycles(f.cyclesPerCall->high, median);
  }
  line += Padded(interval, kIntervalWidth, true) +
          Padded(FormatFixed(f.errPercent, 1), kErrWidth, true);
  if (table.processes) line += Padded(FormatFixed(f.betweenPercent, 1), kBetweenWidth, true);
  line +=
      Padded(f.nanosecondsPerCall ? NanosecondsText(*f.nanosecondsPerCall) : "-", kNsWidth, true) +
      Padded(FormatFixed(f.gigabytesPerSecond, 2), kGbWidth, true);
  if (table.peers) line += Padded(FormatFixed(f.ceilingMultiple, 2), kMultipleWidth, true);
  return line;
}

// line, then the marks two blanks after it, wrapped under their first one (or at kMarksIndent when
// the figures leave them too little room).
std::string WithMarks(std::string line, const std::vector<std::string>& marks) {
  line.erase(line.find_last_not_of(' ') + 1);
  if (marks.empty()) return line + "\r\n";
  std::string text;
  for (const std::string& mark : marks) text += (text.empty() ? "" : ", ") + mark;
  const size_t at = line.size() + 2;
  if (at + 12 > kRowColumns) {
    return line + "\r\n" + std::string(kMarksIndent, ' ') +
           Wrap(text, kRowColumns, kMarksIndent, kMarksIndent);
  }
  return line + "  " + Wrap(text, kRowColumns, at, at);
}

// One routine's row (named name: the routine, or "  unseen" under it), or why it was not run.
std::string Row(const RunRecord& record, const RoutineRecord& routine, const std::string& name,
                const Comparison* comparison, Table& table) {
  if (!routine.skipped.empty())
    return Padded(name, kNameWidth) +
           Wrap("not run: " + routine.skipped, kRowColumns, kNameWidth, kNameWidth);
  if (routine.cyclesPerCall.empty()) return Padded(name, kNameWidth) + "not timed\r\n";
  const RoutineFigures f = DeriveFigures(record, routine);
  std::string line = FigureColumns(name, f, table);
  if (table.verdicts) {
    const bool unseen = name != routine.routine;
    line += "  " + Padded(VerdictOf(comparison, routine.routine, unseen), kVerdictWidth - 2);
  }
  return WithMarks(line, Marks(record, routine, f, table));
}

// The heading line of the table.
std::string Heading(const Table& table) {
  std::string line = Padded("routine", kNameWidth) + Padded("kcycles", kMedianWidth, true) +
                     Padded("95% interval", kIntervalWidth, true) + Padded("err%", kErrWidth, true);
  if (table.processes) line += Padded("betw%", kBetweenWidth, true);
  line += Padded("ns/call", kNsWidth, true) + Padded("GB/s", kGbWidth, true);
  if (table.peers) line += Padded("x load", kMultipleWidth, true);
  if (table.verdicts) line += "  verdict";
  return line + "\r\n";
}

// What the columns and the marks shown are, as sentences for the legend under the table.
std::string LegendText(const RunRecord& record, const Table& table) {
  const uint32_t processes = KeptProcesses(record);
  std::string text =
      "kcycles: median per call in kilocycles, 1024 time-stamp ticks each (ticks of "
      "the counter, not core cycles), ";
  text += table.processes ? "the median of " + std::to_string(processes) + " processes' medians"
                          : "over " + std::to_string(record.repeat) +
                                (record.repeat == 1 ? " round" : " rounds");
  text += table.processes
              ? "; 95% interval: L-H of that median between processes (Student's t on the "
                "logarithms); err%: the processes' own, their median; betw%: the err% of the "
                "process medians"
              : "; 95% interval: L-H, where the median lies with 95% confidence (sign test, " +
                    std::to_string(kIntervalMinValues) +
                    " rounds or more); err%: the rounds' median absolute deviation from the "
                    "median, in % of it";
  text += "; ns/call and GB/s (10^9 bytes per second): that median at the counter's measured rate";
  if (const RoutineRecord* ceiling = FindLoadCeiling(record); table.peers && ceiling) {
    text += "; x load: the median of its multiples of " + ceiling->routine +
            " (16-byte loads of the sample, nothing else) in the same " +
            (table.processes ? "process" : "round");
  }
  if (table.bound) {
    text +=
        "; compute-bound Rx: its multiple of the higher of its two ceilings in each round, "
        "load or compute (its own vector work on L1 data), the compute one the higher in most "
        "rounds (load-bound: the load one)";
  }
  if (table.unstable) {
    text += "; unstable: err% over " + FormatMedian(kUnstableErrPercent) +
            "%, or below the ceiling whose loads it makes, which only noise explains";
  }
  if (table.calls) {
    text += "; N calls (or M): calls per measurement, fewer than " +
            std::to_string(record.callsPerMeasurement) +
            " so that a slow peer keeps to its time budget, and M the calls another run may choose";
  }
  if (table.migrated) text += "; migrated K/N: K of its N measurements changed processors";
  if (table.runtime) {
    text += "; C runtime's memchr: the figure is that of " + platform::CRuntimeName() +
            ", which this build calls, not of code of linebench's (see docs/figures.md)";
  }
  if (table.unseen) {
    text += std::string(
                "; unseen: the same routine with every call on a text it has not counted "
                "before (") +
            UnseenTextsInBrief(record.unseenTexts) +
            "), as when a file is counted once; its x load is over the ceiling's unseen calls";
  }
  if (table.verdicts) text += "; verdict: of the comparison printed below";
  return text + ".";
}

// The rows with figures: every routine measured at least once.
uint32_t TimedRows(const RunRecord& record) {
  uint32_t rows = 0;
  for (const RoutineRecord* r : record.Routines()) rows += r->cyclesPerCall.empty() ? 0 : 1;
  return rows;
}

}  // namespace

std::string WrapText(const std::string& text, size_t width, size_t indent) {
  return Wrap(text, width, 0, indent);
}

std::string RoundRowsText(const RunRecord& record, const Comparison* comparison) {
  Table table;
  table.processes = KeptProcesses(record) >= 2;
  table.peers = record.HasPeers();
  table.verdicts = comparison != nullptr;
  table.unseen = HasUnseen(record);
  const RunRecord unseen = table.unseen ? UnseenRun(record) : RunRecord();
  std::string rows;
  const auto add = [&](const std::vector<RoutineRecord>& routines,
                       const std::vector<RoutineRecord>& unseenRoutines) {
    for (size_t i = 0; i < routines.size(); ++i) {
      rows += Row(record, routines[i], routines[i].routine, comparison, table);
      if (table.unseen && routines[i].RunsHere())
        rows += Row(unseen, unseenRoutines[i], "  unseen", comparison, table);
    }
  };
  add(record.contestants, unseen.contestants);
  if (table.peers) {
    rows += "Peers, on the same sample:\r\n";
    add(record.peers, unseen.peers);
  }
  return Heading(table) + rows + Wrap(LegendText(record, table), kRowColumns, 0, 0) + "\r\n";
}

void PrintRoundRows(const RunRecord& record, const Comparison* comparison) {
  Print(RoundRowsText(record, comparison));
}

void PrintStabilityLines(const RunRecord& record) {
  const std::optional<CalibrationSummary> clock = SummariseCalibrations(record);
  if (clock) {
    Print("core clock " + FormatFixed(clock->median, 2) + "x the time-stamp counter\r\n");
  } else {
    // Only the files' core cycles per byte need the core clock; every figure printed is in ticks.
    Print(
        "core clock not calibrated: no two estimates agreed within 5%, so the files give no "
        "figure in core cycles (every figure here is in time-stamp ticks)\r\n");
  }
  std::string line = std::to_string(UnstableRows(record)) + " of " +
                     std::to_string(TimedRows(record)) + " rows unstable (";
  // One round has no err%: only the ceiling rule can mark a row, and no row is shown stable.
  line += record.repeat >= kErrMinValues
              ? "err over " + FormatMedian(kUnstableErrPercent) + "%"
              : "err% needs " + std::to_string(kErrMinValues) + " rounds or more";
  if (record.HasPeers()) line += ", or below the ceiling whose loads they make";
  line += "); measured: hypervisor bit ";
  line += record.hypervisorBit ? "set" : "clear";
  if (clock) {
    line += ", " + std::to_string(clock->count) + " calibrations " + FormatFixed(clock->lowest, 2) +
            "x to " + FormatFixed(clock->highest, 2) + "x";
    line += clock->disagree ? " (over 5% apart: the clock changed during the run)" : " (within 5%)";
  }
  const uint32_t migrations = Migrations(record);
  line += ", " + std::to_string(migrations) + (migrations == 1 ? " migration" : " migrations");
  line += record.pinning.pinned
              ? ", pinned to processor " + std::to_string(record.pinning.processor)
              : ", not pinned (" + record.pinning.refusal + ")";
  if (record.processes.empty() && record.repeat < kIntervalMinValues) {
    line += "; 95% intervals need " + std::to_string(kIntervalMinValues) + " rounds or more";
  }
  if (const std::optional<CacheRecord> edge = CacheEdge(record.sampleSize, record.caches)) {
    line += "; " + CacheEdgeText(record.sampleSize, *edge);
  }
  Print(line + "\r\n");
  if (!record.processes.empty()) PrintProcessesLine(record);
  PrintText("\n");
}

void PrintProcessesLine(const RunRecord& record) {
  const uint32_t kept = KeptProcesses(record);
  uint32_t started = 0;
  std::string pins;
  for (const ProcessRecord& p : record.processes) {
    if (p.otherBuild) continue;
    ++started;
    if (!p.Kept()) continue;
    pins += (pins.empty() ? "" : " ") +
            (p.pinning.pinned ? std::to_string(p.pinning.processor) : std::string("-"));
  }
  std::string line = "measured in " + std::to_string(started) + " fresh processes of " +
                     std::to_string(record.repeat) + (record.repeat == 1 ? " round" : " rounds") +
                     " each, " + std::to_string(kept) + " kept";
  if (record.inLevelCutTo != 0) {
    // In processes each is followed by one on the cut; in pairs the sizes take turns until each
    // is decided, so the two counts may differ.
    const auto cuts = std::count_if(record.inLevelProcesses.begin(), record.inLevelProcesses.end(),
                                    [](const ProcessRecord& p) { return !p.otherBuild; });
    line += ", and " + std::to_string(cuts) + " on the sample cut with --size " +
            std::to_string(record.inLevelCutTo) + " for the comparison inside a cache level";
  }
  if (kept > 0)
    line += (kept == 1 ? " (pinned to processor " : " (pinned to processors ") + pins + ")";
  line += kept >= 2 ? "; 95% intervals between processes: Student's t on the logarithms of the "
                      "process medians"
                    : "; 95% intervals need 2 processes or more";
  Print(line + "\r\n");
}
