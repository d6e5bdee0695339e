// Predicting a sample's cost per call from a saved sweep's fits.
#include "results/prediction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "results/cache_edge.h"
#include "stats/statistics.h"

namespace {

// The term's count in the sample for routine's fit: the key after "cyclesPer", the routine's own
// count of it where the counts have one; the intercept counts once. A fit of unseen texts takes the
// surprises of the sample's unseen orders when the counts have them.
std::optional<double> TermCount(const std::string& key, const SampleCounts& counts, bool unseen,
                                const std::string& routine) {
  if (key == "fixedCycles") return 1.0;
  if (unseen && key == "cyclesPerSurprise" && counts.count("UnseenSurprise") != 0)
    return counts.at("UnseenSurprise");
  const auto own = counts.find(OwnCountKey(key.substr(9), routine));
  if (own != counts.end()) return own->second;
  const auto found = counts.find(key.substr(9));
  if (found == counts.end()) return std::nullopt;
  return found->second;
}

RoutinePrediction PredictWith(const SavedFit& fit, const SampleCounts& counts) {
  RoutinePrediction p;
  p.routine = fit.routine;
  p.variant = fit.variant;
  p.unseen = fit.unseen;
  if (!fit.refused.empty()) {
    p.refused = "no fit: " + fit.refused;
    return p;
  }
  double ticks = 0, half = 0;
  for (const SavedTerm& t : fit.terms) {
    const std::optional<double> n = TermCount(t.key, counts, fit.unseen, fit.routine);
    if (!n) {
      p.refused = "the fit has a term (" + t.key + ") that this build does not count";
      return p;
    }
    ticks += t.value * *n;
    half += (t.high - t.low) / 2 * std::fabs(*n);
  }
  p.ticks = ticks;
  p.low = ticks - half;
  p.high = ticks + half;
  return p;
}

// The median and 90th percentile (nearest rank) of the spread of fit's routine and regime, learned
// or unseen as the fit is, into p.
void AddRoundSpread(const SavedSweep& sweep, const SavedFit& fit, RoutinePrediction& p) {
  for (const SavedRoundSpread& s : sweep.spreads) {
    if (s.routine != fit.routine || s.regime != fit.regime || s.unseen != fit.unseen ||
        s.overFitted.empty())
      continue;
    std::vector<double> v = s.overFitted;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    p.roundsMedian = Median(v);
    p.roundsHigh = v[static_cast<size_t>(std::ceil(0.9 * static_cast<double>(n))) - 1];
    return;
  }
}

// The shape of the fits that predict: "all" when the regime has one, else "random".
std::string PredictingShape(const SavedSweep& sweep, const std::string& regime) {
  for (const SavedFit& f : sweep.fits) {
    if (f.regime == regime && f.lineShape == "all") return "all";
  }
  return "random";
}

}  // namespace

std::string RegimeOfSize(uint64_t bytes, const std::vector<CacheRecord>& caches) {
  if (caches.empty()) return "all sizes";
  uint64_t below = 0;
  for (const CacheRecord& cache : caches) {
    if (cache.bytes <= below) continue;  // a second cache of one level, or a smaller one above
    if (bytes <= cache.bytes) return "L" + std::to_string(cache.level);
    below = cache.bytes;
  }
  return "memory";
}

Prediction Predict(const SavedSweep& sweep, const SampleCounts& counts,
                   const std::string& processorLine, std::optional<double> clockNow) {
  Prediction out;
  out.counts = counts;
  out.bytes = static_cast<uint64_t>(counts.at("Byte"));
  out.tscTicksPerSecond = sweep.tscTicksPerSecond;
  out.unseen = sweep.unseen;
  out.edge = CacheEdge(out.bytes, sweep.caches);
  if (!sweep.processorLine.empty() && sweep.processorLine != processorLine)
    out.otherProcessor = sweep.processorLine;
  out.regime = RegimeOfSize(out.bytes, sweep.caches);
  out.lineShape = PredictingShape(sweep, out.regime);
  out.fitsMedian = sweep.FitsMedian(out.regime);
  for (const SavedFit& f : sweep.fits) {
    if (f.regime != out.regime || f.lineShape != out.lineShape) continue;
    if (out.fittedTo == 0 || f.fittedFromBytes < out.fittedFrom) out.fittedFrom = f.fittedFromBytes;
    out.fittedTo = std::max(out.fittedTo, f.toBytes);
    out.routines.push_back(PredictWith(f, counts));
    AddRoundSpread(sweep, f, out.routines.back());
  }
  out.outsideFits =
      !out.routines.empty() && (out.bytes < out.fittedFrom || out.bytes > out.fittedTo);
  out.sweepClock = sweep.coreClockPerTsc;
  out.clockNow = clockNow;
  // Another processor's cycles are not this one's: its figures stay at its own clock.
  if (out.sweepClock && out.clockNow && out.otherProcessor.empty()) {
    const double scale = *out.sweepClock / *out.clockNow;
    for (RoutinePrediction& r : out.routines) {
      for (std::optional<double>* figure : {&r.ticks, &r.low, &r.high}) {
        if (*figure) **figure *= scale;
      }
    }
  }
  for (const SavedSpill& s : sweep.spills) {
    if (s.regime == out.regime && out.outsideFits && out.bytes > out.fittedTo) out.spill = s;
  }
  return out;
}
