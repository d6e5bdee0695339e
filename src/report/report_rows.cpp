// The rows of a run measured in rounds: the designed "K\tkilocycles for N lines, S bytes", with K
// as "min K, median K, spread R, err E%" over the rounds, then the per-byte figures, the time per
// call and the bandwidth, with peers the median multiple of the ceiling with its 95% interval,
// then what marks the row: fewer calls than designed, migrations, instability.
#include "report/report_rows.h"

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "results/cache_edge.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

// Prints text through PrintText.
void Print(const std::string& text) {
  PrintText(text.c_str());
}

// The figures line of a timed routine (it has at least one measurement).
void PrintFigures(const RunRecord& record, const RoutineRecord& routine) {
  const RoutineFigures f = DeriveFigures(record, routine);
  const KilocycleText k = KilocyclesOf(routine);
  if (f.processes >= 2) {
    // Between processes: the median of the process medians with its interval, the processes' own
    // err% and the spread of their medians.
    std::string text = "median ";
    text += f.cyclesPerCall ? FormatFixed(f.cyclesPerCall->median / kTicksPerKilocycle, 1) : "-";
    text += " of " + std::to_string(f.processes) + " processes";
    if (f.cyclesPerCall) {
      text += " (95% " +
              RangeText(f.cyclesPerCall->low / kTicksPerKilocycle,
                        f.cyclesPerCall->high / kTicksPerKilocycle, 1) +
              ")";
    }
    Print(text + ", err " + FormatFixed(f.errPercent, 1) + "% within, " +
          FormatFixed(f.betweenPercent, 1) + "% between");
  } else if (record.repeat == 1) {
    Print(k.median);
  } else {
    Print("min " + k.minimum + ", median " + k.median + ", spread " + k.spread + ", err " +
          FormatFixed(f.errPercent, 1) + "%");
  }
  Print("\tkilocycles for " + std::to_string(routine.count) + " " + routine.unit + ", " +
        std::to_string(record.sampleSize) + " bytes");
  Print(", " + FormatFixed(f.cyclesPerByte, 4) + " cycles/byte");
  if (f.coreCyclesPerByte) Print(", " + FormatFixed(f.coreCyclesPerByte, 4) + " core cycles/byte");
  if (f.nanosecondsPerCall) {
    Print(", " + NanosecondsText(*f.nanosecondsPerCall) + " ns per call, " +
          FormatFixed(f.gigabytesPerSecond, 2) + " GB/s");
  }
  if (record.HasPeers()) {
    Print(", " + FormatFixed(f.ceilingMultiple, 2) + "x load ceiling");
    if (f.ceilingInterval && !routine.loadCeiling) {
      Print(" (95% " + RangeText(f.ceilingInterval->low, f.ceilingInterval->high, 2) +
            (f.processes >= 2 ? " between processes)" : ")"));
    }
    if (f.bound) Print(", " + BoundText(f));
  }
  if (routine.callsPerMeasurement != record.callsPerMeasurement || routine.otherCalls != 0) {
    Print(", " + std::to_string(routine.callsPerMeasurement) + " calls per measurement");
    if (routine.otherCalls != 0) {
      Print(" (near the time budget's edge: another run may take " +
            std::to_string(routine.otherCalls) + ")");
    }
  }
  if (f.migrations > 0) {
    Print(", migrated in " + std::to_string(f.migrations) + " of " +
          std::to_string(routine.migrated.size()) + " measurements");
  }
  if (f.belowCeiling) {
    Print(", unstable: below the ceiling whose loads it makes");
  } else if (f.unstable) {
    Print(", unstable: err " + FormatFixed(f.errPercent, 1) + "%");
  }
  PrintText("\r\n\n");
}

// The label line, then the figures line or why the routine was not run.
void PrintRow(const RunRecord& record, const RoutineRecord& routine) {
  PrintText(routine.label.c_str());
  PrintText("\r\n");
  if (!routine.skipped.empty()) {
    Print("not run: " + routine.skipped + "\r\n\n");
    return;
  }
  PrintFigures(record, routine);
}

// The rows with figures: every routine measured at least once.
uint32_t TimedRows(const RunRecord& record) {
  uint32_t rows = 0;
  for (const RoutineRecord* r : record.Routines()) rows += r->cyclesPerCall.empty() ? 0 : 1;
  return rows;
}

}  // namespace

void PrintRoundRows(const RunRecord& record) {
  for (const RoutineRecord& routine : record.contestants) PrintRow(record, routine);
  if (!record.HasPeers()) return;
  PrintText("Peers, on the same sample:\r\n\n");
  for (const RoutineRecord& routine : record.peers) PrintRow(record, routine);
}

void PrintStabilityLines(const RunRecord& record) {
  const std::optional<CalibrationSummary> clock = SummariseCalibrations(record);
  if (clock) {
    Print("core clock " + FormatFixed(clock->median, 2) + "x the time-stamp counter\r\n");
  } else {
    Print("core clock not calibrated: no two estimates agreed within 5%\r\n");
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
  if (kept > 0)
    line += (kept == 1 ? " (pinned to processor " : " (pinned to processors ") + pins + ")";
  line += kept >= 2 ? "; 95% intervals between processes: Student's t on the logarithms of the "
                      "process medians"
                    : "; 95% intervals need 2 processes or more";
  Print(line + "\r\n");
}
