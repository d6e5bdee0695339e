// The table across machines: each saved run's routines turned into the two figures a column
// shows, the rows in the order the runs name the routines.
#include "results/machines.h"

#include <algorithm>
#include <span>

#include "results/comparison.h"
#include "stats/between_processes.h"
#include "stats/statistics.h"

namespace {

// The figure of per-round values, or of process medians when the run has 2 or more of them.
std::optional<IntervalFigure> FigureOf(std::span<const double> rounds,
                                       std::span<const double> processMedians) {
  if (processMedians.size() >= 2) {
    if (const std::optional<MedianInterval> m = BetweenProcessInterval(processMedians))
      return IntervalFigure{m->median, m->low, m->high};
  }
  if (rounds.empty()) return std::nullopt;
  if (const std::optional<MedianInterval> m = MedianWithInterval(rounds))
    return IntervalFigure{m->median, m->low, m->high};
  return IntervalFigure{Median(rounds), std::nullopt, std::nullopt};
}

// Ticks per call as decimal GB/s of a sample of `bytes` at `rate` ticks per second; the interval
// turns over, since fewer ticks is more bytes per second.
std::optional<IntervalFigure> Gigabytes(const IntervalFigure& ticks, uint32_t bytes,
                                        std::optional<double> rate) {
  if (!rate || !(*rate > 0) || !(ticks.median > 0)) return std::nullopt;
  const auto speed = [&](double t) { return bytes * *rate / t / 1e9; };
  IntervalFigure f = {speed(ticks.median), std::nullopt, std::nullopt};
  if (ticks.low && ticks.high && *ticks.low > 0) {
    f.low = speed(*ticks.high);
    f.high = speed(*ticks.low);
  }
  return f;
}

MachineCell CellOf(const SavedRun& run, const SavedRoutine& r, std::optional<double>& ticks) {
  MachineCell cell;
  cell.ceilingMultiple = FigureOf(r.ceilingMultiples, r.processMultiples);
  const std::optional<IntervalFigure> perCall = FigureOf(r.cyclesPerCall, r.processCycles);
  if (perCall) {
    ticks = perCall->median;
    cell.gigabytesPerSecond = Gigabytes(*perCall, run.sampleSize, run.tscTicksPerSecond);
  }
  return cell;
}

size_t RowOf(MachinesTable& table, const SavedRoutine& r, size_t machines) {
  const auto at = std::find(table.routines.begin(), table.routines.end(), r.name);
  if (at != table.routines.end()) return static_cast<size_t>(at - table.routines.begin());
  table.routines.push_back(r.name);
  table.contestants.push_back(r.contestant);
  table.cells.emplace_back(machines);
  return table.routines.size() - 1;
}

}  // namespace

std::string MachineMismatch(const std::vector<MachineRun>& runs, size_t index) {
  const SavedRun &first = runs.front().run, &run = runs[index].run;
  // The check of --compare decides; the words name the first file, the sample here.
  if (SampleMismatch(run, first.sampleSize, first.sample ? &*first.sample : nullptr).empty())
    return "";
  if (run.sampleSize != first.sampleSize) {
    return "a run of another sample than " + runs.front().path + " (" +
           std::to_string(run.sampleSize) + " bytes, not " + std::to_string(first.sampleSize) + ")";
  }
  return "a run of another text of the same size as " + runs.front().path + " (FNV-1a 64 hash " +
         HashHex(run.sample->fnv1a64) + ", not " + HashHex(first.sample->fnv1a64) + ")";
}

MachinesTable TabulateMachines(const std::vector<MachineRun>& runs) {
  MachinesTable table;
  table.sampleSize = runs.empty() ? 0 : runs.front().run.sampleSize;
  for (size_t m = 0; m < runs.size(); ++m) {
    const SavedRun& run = runs[m].run;
    table.processors.push_back(run.processor);
    table.paths.push_back(runs[m].path);
    for (std::vector<std::optional<MachineCell>>& row : table.cells) row.resize(runs.size());
    std::optional<size_t> fastest;
    double fastestTicks = 0;
    for (const SavedRoutine& r : run.routines) {
      const size_t row = RowOf(table, r, runs.size());
      std::optional<double> ticks;
      table.cells[row][m] = CellOf(run, r, ticks);
      if (r.contestant && ticks && (!fastest || *ticks < fastestTicks)) {
        fastest = row;
        fastestTicks = *ticks;
      }
    }
    if (fastest) table.cells[*fastest][m]->fastest = true;
  }
  return table;
}
