// What a saved sweep (record/saved_sweep.h) predicts for a sample, without timing it: each
// routine's cost per call for the sample's counts from the fit of the
// regime (cache level) its size falls in, with that fit's interval, and whether the size lies at a
// cache edge or outside the sizes the fit saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "record/saved_sweep.h"

// The sample's counts by the names of the fits' terms: "Byte" (bytes), "LineEnd", "Block" (blocks
// with a line end), "Surprise", as the sweep counts its own texts. A term the map lacks cannot be
// predicted. "UnseenSurprise", when given, is the surprises of the sample as an unseen
// measurement counts it (in new line orders, measure/unseen_texts.h): the fits of unseen texts
// take it in place of "Surprise". A count named for one routine ("Byte:orenv_CountFileLines", the
// bytes that routine examines, BytesExamined) stands in for the plain one in that routine's fits.
using SampleCounts = std::map<std::string, double>;

// The key of routine's own count of a term ("Byte" and "orenv_CountFileLines" give
// "Byte:orenv_CountFileLines").
inline std::string OwnCountKey(const std::string& term, const std::string& routine) {
  return term + ":" + routine;
}

// One routine's prediction (one per variant of its fit).
struct RoutinePrediction {
  std::string routine, variant;
  bool unseen = false;                     // from the fit of texts counted once
  std::optional<double> ticks, low, high;  // per call; none when refused
  std::string refused;                     // why there is no prediction
  // The sweep's rounds of this routine in this regime (learned or unseen, as the fit) over the
  // figure of their text that the fit takes (Prediction::fitsMedian): the median and the 90th
  // percentile. None when the saved sweep has no rounds there.
  std::optional<double> roundsMedian, roundsHigh;
};

struct Prediction {
  std::string sweepPath;
  SampleCounts counts;
  uint64_t bytes = 0;
  std::string
      regime;  // the regime the size falls in (routines is empty when the sweep fitted none)
  std::string lineShape;    // the shape of the fits used ("all", or the widest the sweep has)
  bool fitsMedian = false;  // the regime's fits take each text's median round, not its least
  std::optional<double> tscTicksPerSecond;
  bool unseen = false;
  std::optional<CacheRecord> edge;  // the cache level the size lies within 25% of
  // The fitted sizes of the regime, and whether the sample lies outside them.
  uint64_t fittedFrom = 0, fittedTo = 0;
  bool outsideFits = false;
  // The regime's spill, when it has one and the sample lies above the sizes its level held.
  std::optional<SavedSpill> spill;
  // The core clock (core cycles per tick) over the sweep and now, when each is known; with both
  // (and the sweep of this processor) every figure is the fit's times sweepClock / clockNow.
  std::optional<double> sweepClock, clockNow;
  // The sweep's processor line when it is not this one's; empty when they agree.
  std::string otherProcessor;
  std::vector<RoutinePrediction> routines;
};

// The regime a size falls in as the sweep places sizes: the smallest cache level it fits in, past
// them all "memory", with no levels "all sizes".
std::string RegimeOfSize(uint64_t bytes, const std::vector<CacheRecord>& caches);

// The prediction for a sample of these counts (counts.at("Byte") bytes) from sweep, for a run on
// the processor named processorLine. Each routine takes the fit over every shape ("all") of the
// sample's regime, or, should the sweep have none, its random-lengths one. Its interval adds each
// term's half interval times the sample's count: the covariances of the terms are not saved, and
// this bound is never narrower than the interval they would give. Each routine also gets how far
// the sweep's own rounds in the regime lay above the figure the fits take (roundsMedian,
// roundsHigh). clockNow is this processor's core cycles per tick now (CalibrateCoreClock): a count
// in the caches takes core cycles, and a tick holds more of them when the core runs faster, so
// with the sweep's own clock saved every figure follows the clock's change since the sweep (on
// the build machine it moved from 1.08 to 1.41 between runs minutes apart, and the processes'
// figures with it, in memory too, where the walks still wait on their branches).
Prediction Predict(const SavedSweep& sweep, const SampleCounts& counts,
                   const std::string& processorLine, std::optional<double> clockNow = std::nullopt);
