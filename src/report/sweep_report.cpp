// The sweep's report lines, through PrintText with CR LF line ends like the rest of the report.
#include "report/sweep_report.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "report/report_rows.h"
#include "results/figures.h"
#include "results/sweep_figures.h"

namespace {

// The costs scaled by factor (1 for ticks, core cycles per tick for core cycles); "-" for the
// cost per surprise of a fit of one shape, which has none.
std::string Costs(const CostFit& fit, double factor) {
  // The widths 9, 10, 14, 11 and 14 repeat those of the cost headings in PrintSweepTable: widen a
  // column in both places or the table falls out of line.
  return Padded(FormatFixed(fit.fixed.value * factor, 0), 9, true) +
         Padded(FormatFixed(fit.perByte.value * factor, 4), 10, true) +
         Padded(FormatFixed(fit.perLineEnd.value * factor, 2), 14, true) +
         Padded(FormatFixed(fit.perBlock.value * factor, 2), 11, true) +
         Padded(fit.perSurprise ? FormatFixed(fit.perSurprise->value * factor, 2) : "-", 14, true);
}

// A holdout prediction further off than this share is marked as a miss.
constexpr double kHoldoutMiss = 0.15;

// "learned" or "unseen", as the rows name a point's or a fit's texts.
const char* TextsName(bool unseen) {
  return unseen ? "unseen" : "learned";
}

// The holdout rows: each routine's figure on each holdout text beside the prediction, learned
// and (after --unseen) unseen.
void PrintHoldoutTable(const SweepRecord& sweep) {
  const std::vector<HoldoutPrediction> predictions = HoldoutPredictions(sweep);
  // Without predictions the whole section is left out, its introduction and heading included.
  if (predictions.empty()) return;
  // The 15% is written out in this text while the mark comes from kHoldoutMiss, so the two must
  // change together.
  PrintText(
      "Predicted for real-looking texts that no fit saw (blank lines, indentation, long "
      "comments),\r\n"
      "from the fit over every line shape of each one's regime, learned or unseen as the text "
      "was counted;\r\nmeasured: the figure the fits take; ! marks a miss of more than 15%:\r\n\n");
  PrintText((Padded("routine", 22) + Padded("regime", 8) + Padded("text", 8) +
             Padded("bytes", 11, true) + Padded("line ends", 11, true) +
             Padded("blocks", 10, true) + Padded("predicted", 13, true) +
             Padded("measured", 13, true) + Padded("predicted/measured", 20, true) + "\r\n")
                .c_str());
  for (const HoldoutPrediction& p : predictions) {
    const SweepText& text = sweep.texts[p.text];
    // A regime index past the end shows as "-", but the routine and text indexes are used
    // unchecked and must lie within the sweep's lists.
    std::string row =
        Padded(sweep.routines[p.routine], 22) +
        Padded(p.regime < sweep.regimes.size() ? sweep.regimes[p.regime].name : "-", 8) +
        Padded(TextsName(p.unseen), 8) + Padded(std::to_string(text.bytes), 11, true) +
        Padded(std::to_string(text.lineEnds), 11, true) +
        Padded(std::to_string(text.blocks), 10, true);
    // A prediction that was refused has no value to read: its row gives the reason in place of the
    // last three columns.
    if (p.predicted) {
      row += Padded(FormatFixed(*p.predicted, 0), 13, true) +
             Padded(FormatFixed(p.measured, 0), 13, true) +
             Padded(p.measured > 0 ? FormatFixed(*p.predicted / p.measured, 3) : "-", 20, true);
      // The miss is taken relative to the measured figure, either side: 1200 predicted against
      // 1000 measured is 0.2 off and marked, 870 against 1000 is 0.13 off and not. A measured
      // figure of zero or less has no ratio, so it shows "-" and gets no mark.
      if (p.measured > 0 && std::abs(*p.predicted / p.measured - 1) > kHoldoutMiss) row += " !";
    } else {
      row += "  no prediction: " + p.refusal;
    }
    PrintText((row + "\r\n").c_str());
  }
  PrintText("\n");
}

}  // namespace

void PrintSweepPlan(const RunRecord& record) {
  // The sweep is read without a check, so the record must hold one before this is called.
  const SweepRecord& sweep = *record.sweep;
  const std::vector<uint32_t> sizes = TextSizes(sweep);
  const size_t holdouts =
      std::count_if(sweep.texts.begin(), sweep.texts.end(),
                    [](const SweepText& t) { return t.shape == LineShape::kHoldout; });
  // Counts on each line shape having a text at every size: with 5 sizes, 4 shapes and 3 holdouts
  // there are 23 texts, and (23 - 3) / 5 gives back 4. The max only keeps the divisor from being
  // zero.
  const size_t shapes = (sweep.texts.size() - holdouts) / std::max<size_t>(sizes.size(), 1);
  PrintText(("Caches: " + CacheLevelsText(sweep.caches) + "\r\n").c_str());
  if (!sweep.sizeCap.empty()) PrintText(("Sizes: " + sweep.sizeCap + "\r\n").c_str());
  // The range is read from the two ends of the list, which must therefore hold at least one size.
  PrintText(("Sweeping " + std::to_string(sizes.size()) + " sizes from " +
             std::to_string(sizes.front()) + " to " + std::to_string(sizes.back()) + " bytes, " +
             std::to_string(shapes) + " line shapes and " + std::to_string(holdouts) +
             " holdout texts, " + std::to_string(sweep.routines.size()) + " routines, " +
             MedianOfRoundsText(record.repeat) + ":\r\n\n")
                .c_str());
}

void PrintSweepTable(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  // Whether this holds a value decides the wording, the second group of headings and the second
  // group of costs: the three tests below must agree for the columns to line up.
  const std::optional<double> core = record.coreClockPerTsc;
  PrintText(
      "Cost per call = fixed + per byte x bytes + per line end x line ends + per block x blocks "
      "with a line end\r\n(32-byte blocks from the text's start that hold an LF) + per surprise x "
      "the walks' branches a\r\nmodel predictor misses (the fit over all shapes only; for a "
      "learned text, on its second\r\nreading), in time-stamp ticks\r\n");
  // Continues the sentence that broke off after "ticks"; without a core clock the text runs
  // straight on to "fitted to".
  if (core) PrintText("and in core cycles; ");
  // The 0.9 is fixed text, but the rows are marked by kWeakFitR2: change both together.
  PrintText(("fitted to " + FittedFiguresText(sweep) +
             ",\r\nlearned (the designed calls on the text itself) or unseen (every call on a "
             "text the predictor\r\nhas not learned); 95% intervals in the JSON; * marks a fit "
             "with r2 under 0.9\r\n\n")
                .c_str());
  for (const SweepRegime& regime : sweep.regimes) {
    // A regime for which SpillText returns nothing gets no line.
    const std::string spill = SpillText(sweep, regime);
    if (!spill.empty()) PrintText((WrapText("Sizes: " + spill + ".", 100) + "\r\n").c_str());
  }
  std::string heading = Padded("routine", 22) + Padded("regime", 8) + Padded("text", 8) +
                        Padded("bytes", 20) + Padded("lines", 8) + Padded("fixed", 9, true) +
                        Padded("per byte", 10, true) + Padded("per line end", 14, true) +
                        Padded("per block", 11, true) + Padded("per surprise", 14, true);
  if (core) {
    // The first core heading is 11 wide, not 9, to cover the two blanks that the rows put between
    // the bar and the costs.
    heading += "  |" + Padded("core fixed", 11, true) + Padded("per byte", 10, true) +
               Padded("per line end", 14, true) + Padded("per block", 11, true) +
               Padded("per surprise", 14, true);
  }
  // The r2 heading is added last so that it follows the core columns when there are any and the
  // tick columns otherwise.
  PrintText((heading + Padded("r2", 8, true) + "\r\n").c_str());
  for (const SweepFit& f : sweep.fits) {
    const SweepRegime& regime = sweep.regimes[f.regime];
    std::string row =
        Padded(sweep.routines[f.routine], 22) + Padded(regime.name, 8) +
        Padded(TextsName(f.unseen), 8) +
        Padded(std::to_string(regime.fromBytes) + "-" + std::to_string(regime.toBytes), 20) +
        Padded(LineShapeName(f.shape), 8);
    // A refused fit keeps its row, with the reason in place of its costs, and must be caught here
    // because the branch below reads the fit.
    if (!f.fit) {
      row += "no fit: " + f.refusal;
    } else {
      row += Costs(*f.fit, 1);
      // The same fit is scaled, not fitted again: at 1.5 core cycles per tick, a fixed cost of 200
      // ticks prints as 300.
      if (core) row += "  |" + Padded("", 2) + Costs(*f.fit, *core);
      row += Padded(FormatFixed(f.fit->r2, 3), 8, true);
      // The mark goes after the last column, so it shifts nothing.
      if (f.fit->r2 < kWeakFitR2) row += " *";
    }
    PrintText((row + "\r\n").c_str());
  }
  PrintText("\n");
  PrintHoldoutTable(sweep);
  // The caution appears only when at least one visit ran short of unseen variants.
  if (sweep.unseenShortRings > 0) {
    PrintText(("On " + std::to_string(sweep.unseenShortRings) +
               " visits the sweep's buffer held fewer unseen variants of the text than the "
               "predictor's reach asks for;\r\ntheir unseen figures may be partly learned.\r\n\n")
                  .c_str());
  }
}
