// The rows of a run measured in rounds: the designed "K\tkilocycles for N lines, S bytes", with K
// as "min K, median K, spread R" over the rounds, and the per-byte figures appended with peers.
#include "results/report_rows.h"

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "results/figures.h"

namespace {

// Prints one text row per routine. PrintRoundRows looks up the load ceiling's figure once and
// hands the same value to PrintRow for the contestants and then the peers, so that their multiples
// are set against one figure. PrintRow writes the label, then either the reason a routine was
// skipped or, through PrintFigures, its measurements. Nothing is returned or stored: the order of
// the print calls is the layout.
void PrintFigures(const RunRecord& record, const RoutineRecord& routine,
                  std::optional<double> ceilingCyclesPerByte) {
  if (record.repeat == 1) {
    // front() needs at least one figure, so a routine that gets here must have been measured;
    // PrintRow returns before this for a skipped one.
    PrintDecimal(routine.kilocycles.front());
  } else {
    const RepeatStatistics s = Summarise(std::span<const int32_t>(routine.kilocycles));
    PrintText("min ");
    PrintDecimal(static_cast<int32_t>(s.minimum));
    PrintText(", median ");
    PrintText(FormatMedian(s.median).c_str());
    PrintText(", spread ");
    PrintText(FormatFixed(s.spread, 2).c_str());
  }
  PrintText("\tkilocycles for ");
  PrintDecimal(static_cast<int32_t>(routine.count));
  PrintText(" ");
  PrintText(routine.unit.c_str());
  PrintText(", ");
  PrintDecimal(static_cast<int32_t>(record.sampleSize));
  PrintText(" bytes");
  if (record.HasPeers()) {
    const std::optional<double> perByte = CyclesPerByte(routine, record.sampleSize);
    PrintText(", ");
    PrintText(FormatFixed(perByte, 4).c_str());
    PrintText(" cycles/byte, ");
    PrintText(FormatFixed(CeilingMultiple(perByte, ceilingCyclesPerByte), 2).c_str());
    PrintText("x load ceiling");
  }
  PrintText("\r\n\n");
}

void PrintRow(const RunRecord& record, const RoutineRecord& routine,
              std::optional<double> ceilingCyclesPerByte) {
  PrintText(routine.label.c_str());
  PrintText("\r\n");
  if (!routine.skipped.empty()) {
    PrintText("not run: ");
    PrintText(routine.skipped.c_str());
    PrintText("\r\n\n");
    return;
  }
  PrintFigures(record, routine, ceilingCyclesPerByte);
}

}  // namespace

void PrintRoundRows(const RunRecord& record) {
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  // Without a load ceiling the value stays empty and is passed on as such, not as a zero that
  // would read as a measured cost.
  const std::optional<double> ceilingCyclesPerByte =
      ceiling != nullptr ? CyclesPerByte(*ceiling, record.sampleSize) : std::nullopt;
  for (const RoutineRecord& routine : record.contestants) {
    PrintRow(record, routine, ceilingCyclesPerByte);
  }
  if (!record.HasPeers()) return;
  PrintText("Peers, on the same sample:\r\n\n");
  for (const RoutineRecord& routine : record.peers) PrintRow(record, routine, ceilingCyclesPerByte);
}
