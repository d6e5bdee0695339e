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

// A percentage's size as the sentences print it: "6.1".
std::string Size(double percent) {
  return FormatFixed(std::fabs(percent), 1);
}

// Whether a percentage prints as 0.0: too small for a direction to mean anything.
bool RoundsToZero(double percent) {
  return Size(percent) == "0.0";
}

// The size of a change in percent of the time per call with its direction, "6.1% slower", or
// "0.0%" for one too small to have a direction in print.
std::string Directed(double percent) {
  if (RoundsToZero(percent)) return "0.0%";
  return Size(percent) + (percent < 0 ? "% faster" : "% slower");
}

// The interval in the parenthesis: without words when it lies on the side the sentence names
// ("3.0 to 9.3%"), an end that prints as 0.0 counted on that side; else each end with its own.
std::string IntervalText(const ShiftEstimate& change) {
  if (!RoundsToZero(change.percent)) {
    const bool slower = change.percent > 0;
    if (slower && (change.low >= 0 || RoundsToZero(change.low)))
      return Size(change.low) + " to " + Size(change.high) + "%";
    if (!slower && (change.high <= 0 || RoundsToZero(change.high)))
      return Size(change.high) + " to " + Size(change.low) + "%";
  }
  return Directed(change.low) + " to " + Directed(change.high);
}

}  // namespace

std::string ChangeSentence(const std::string& routine, const std::string& changedName,
                           const std::string& baseName, const ShiftEstimate& change) {
  // A change that prints as 0.0 is told as the bound it is, not as "0.0% faster".
  const std::string size = RoundsToZero(change.percent)
                               ? "within 0.05% of its time in " + baseName
                               : Directed(change.percent) + " than in " + baseName;
  return routine + " in " + changedName + " is " + size + " (95% " + IntervalText(change) + ")";
}
