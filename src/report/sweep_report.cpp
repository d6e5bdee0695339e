// The sweep's report lines, through PrintText with CR LF line ends like the rest of the report.
#include "report/sweep_report.h"

#include <algorithm>

#include "console/console.h"
#include "results/figures.h"
#include "results/sweep_figures.h"

namespace {

// The three costs scaled by factor (1 for ticks, core cycles per tick for core cycles).
std::string Costs(const CostFit& fit, double factor) {
  return Padded(FormatFixed(fit.fixed.value * factor, 0), 9, true) +
         Padded(FormatFixed(fit.perByte.value * factor, 4), 10, true) +
         Padded(FormatFixed(fit.perLineEnd.value * factor, 2), 14, true);
}

}  // namespace

void PrintSweepPlan(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  const std::vector<uint32_t> sizes = TextSizes(sweep);
  const size_t shapes = sweep.texts.size() / std::max<size_t>(sizes.size(), 1);
  PrintText(("Caches: " + CacheLevelsText(sweep.caches) + "\r\n").c_str());
  PrintText(("Sweeping " + std::to_string(sizes.size()) + " sizes from " +
             std::to_string(sizes.front()) + " to " + std::to_string(sizes.back()) + " bytes, " +
             std::to_string(shapes) + " line shapes, " + std::to_string(sweep.routines.size()) +
             " routines, " + MedianOfRoundsText(record.repeat) + ":\r\n\n")
                .c_str());
}

void PrintSweepTable(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  const std::optional<double> core = record.coreClockPerTsc;
  PrintText(
      "Cost per call = fixed + per byte x bytes + per line end x line ends, in time-stamp "
      "ticks\r\n");
  if (core) PrintText("and in core cycles; ");
  PrintText("95% intervals in the JSON; * marks a fit with r2 under 0.9\r\n\n");
  std::string heading = Padded("routine", 22) + Padded("regime", 8) + Padded("bytes", 16) +
                        Padded("lines", 8) + Padded("fixed", 9, true) +
                        Padded("per byte", 10, true) + Padded("per line end", 14, true);
  if (core) {
    heading += "  |" + Padded("core fixed", 11, true) + Padded("per byte", 10, true) +
               Padded("per line end", 14, true);
  }
  PrintText((heading + Padded("r2", 8, true) + "\r\n").c_str());
  for (const SweepFit& f : sweep.fits) {
    const SweepRegime& regime = sweep.regimes[f.regime];
    std::string row =
        Padded(sweep.routines[f.routine], 22) + Padded(regime.name, 8) +
        Padded(std::to_string(regime.fromBytes) + "-" + std::to_string(regime.toBytes), 16) +
        Padded(LineShapeName(f.shape), 8);
    if (!f.fit) {
      row += "no fit: " + f.refusal;
    } else {
      row += Costs(*f.fit, 1);
      if (core) row += "  |" + Padded("", 2) + Costs(*f.fit, *core);
      row += Padded(FormatFixed(f.fit->r2, 3), 8, true);
      if (f.fit->r2 < kWeakFitR2) row += " *";
    }
    PrintText((row + "\r\n").c_str());
  }
  PrintText("\n");
}
