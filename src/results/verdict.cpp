// The four verdict words, the units that would decide a change, and the sentence of a change.
#include "results/verdict.h"

#include <cmath>

#include "results/figures.h"

Verdict DecideVerdict(const std::optional<ShiftEstimate>& change, double threshold) {
  if (!change) return Verdict::kCantTell;
  if (change->low > 0 && change->percent > threshold) return Verdict::kSlower;
  if (change->high < 0 && change->percent < -threshold) return Verdict::kFaster;
  if (change->low >= -threshold && change->high <= threshold) return Verdict::kNoChange;
  return Verdict::kCantTell;
}

const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kFaster:
      return "faster";
    case Verdict::kSlower:
      return "slower";
    case Verdict::kNoChange:
      return "no change";
    case Verdict::kCantTell:
      break;
  }
  return "can't tell";
}

std::optional<unsigned> MoreUnitsToDecide(const ShiftEstimate& change, unsigned units,
                                          double threshold) {
  if (units == 0) return std::nullopt;
  const double p = change.percent;
  const double below = p - change.low, above = change.high - p;  // the interval's half-widths
  // The factor by which the half-widths must shrink: sqrt(units / needed).
  double shrink;
  if (p > threshold) {
    shrink = p / below;  // the low end must pass zero
  } else if (p < -threshold) {
    shrink = -p / above;  // the high end must pass zero
  } else {
    shrink = std::min((p + threshold) / below, (threshold - p) / above);  // both inside T
  }
  if (!(shrink > 0) || !std::isfinite(shrink)) return std::nullopt;
  const double needed =
      std::ceil(units / (shrink * shrink) - 1e-9);  // no rounding up of 245.0000001
  if (needed > 1e6) return 1000000;
  return needed > units ? static_cast<unsigned>(needed) - units : 1;
}

namespace {

// The size of a change in percent of the time per call with its direction: "6.1% slower".
std::string Directed(double percent) {
  return FormatFixed(std::fabs(percent), 1) + (percent < 0 ? "% faster" : "% slower");
}

}  // namespace

std::string ChangeSentence(const std::string& routine, const std::string& changedName,
                           const std::string& baseName, const ShiftEstimate& change) {
  std::string interval;
  if (change.low >= 0) {
    interval = FormatFixed(change.low, 1) + " to " + FormatFixed(change.high, 1) + "%";
  } else if (change.high <= 0) {
    interval = FormatFixed(-change.high, 1) + " to " + FormatFixed(-change.low, 1) + "%";
  } else {
    interval = Directed(change.low) + " to " + Directed(change.high);
  }
  return routine + " in " + changedName + " is " + Directed(change.percent) + " than in " +
         baseName + " (95% " + interval + ")";
}
