// The sweep's cache levels and sizes as text.
#include "results/sweep_figures.h"

#include <algorithm>

#include "results/figures.h"

// Turns a sweep's record into phrases and predictions, reading the record without changing it.
// CacheLevelsText prints its sizes with BytesText, FittedFiguresText gets its names from
// RegimeNames, and a refusal in HoldoutPredictions can quote SpillText. HoldoutPredictions finds
// the regime of each holdout text by size, then the matching fit, and PredictedCycles evaluates
// that fit.
std::string BytesText(uint64_t bytes) {
  // Only exact multiples are shortened: 1572864 is over 1 MiB but no multiple of it, so the next
  // line gives 1536 KiB, while 1500 stays 1500 bytes.
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string CacheLevelsText(const std::vector<CacheRecord>& caches) {
  if (caches.empty()) return "none reported";
  std::string text;
  for (const CacheRecord& c : caches) {
    if (!text.empty()) text += ", ";
    text += "L" + std::to_string(c.level) + " " + c.type + " " + BytesText(c.bytes);
    std::string details;
    if (c.lineBytes != 0) details = std::to_string(c.lineBytes) + "-byte lines";
    if (c.sharedBy != 0) {
      details +=
          (details.empty() ? "" : ", ") + std::string("shared by ") + std::to_string(c.sharedBy);
    }
    if (!details.empty()) text += " (" + details + ")";
  }
  return text;
}

std::vector<uint32_t> TextSizes(const SweepRecord& sweep) {
  std::vector<uint32_t> sizes;
  for (const SweepText& t : sweep.texts) {
    if (t.shape != LineShape::kHoldout) sizes.push_back(t.bytes);
  }
  // unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

namespace {

// The names of the regimes whose fits take the median (or the least), as "L3 and memory".
std::string RegimeNames(const SweepRecord& sweep, bool median) {
  std::vector<std::string> names;
  for (const SweepRegime& r : sweep.regimes) {
    if (r.fitsMedian == median) names.push_back(r.name);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names join as "L1, L2 and L3"; i == 0 is tested first, so a single name gets no "and".
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

}  // namespace

std::string FittedFiguresText(const SweepRecord& sweep) {
  const std::string least = RegimeNames(sweep, false), median = RegimeNames(sweep, true);
  if (median.empty()) return "the least of each point's rounds";
  if (least.empty()) return "the median of each point's rounds (shared with other processors)";
  return "the least of each point's rounds in " + least + ", the median in " + median +
         " (shared with other processors)";
}

std::string SpillText(const SweepRecord& sweep, const SweepRegime& regime) {
  if (regime.spilledFrom == 0) return "";
  return "in " + regime.name + " the texts from " + std::to_string(regime.spilledFrom) +
         " bytes ran at " + FormatFixed(regime.spillPace, 2) + "x " +
         sweep.routines[regime.spillWitness] + "'s cost per byte at " +
         std::to_string(regime.spillLevelBytes) +
         " bytes in their median round (memory: " + FormatFixed(regime.memoryPace, 2) +
         "x), as if part of them came from memory: past this process's share of the level, so "
         "its fits stop at " +
         std::to_string(regime.toBytes) + " bytes";
}

double PredictedCycles(const CostFit& fit, const SweepText& text, bool unseen) {
  // With 20 fixed, 0.5 per byte, 2 per line end, 1 per block and no surprise term, a text of 1000
  // bytes, 10 line ends and 8 blocks gives 20 + 500 + 20 + 8 = 548.
  return fit.fixed.value + fit.perByte.value * text.bytes + fit.perLineEnd.value * text.lineEnds +
         fit.perBlock.value * text.blocks +
         (fit.perSurprise ? fit.perSurprise->value * SurprisesOf(text, unseen) : 0);
}

std::vector<HoldoutPrediction> HoldoutPredictions(const SweepRecord& sweep) {
  std::vector<HoldoutPrediction> out;
  for (const SweepPoint& p : sweep.points) {
    const SweepText& text = sweep.texts[p.text];
    if (text.shape != LineShape::kHoldout) continue;
    // Starts as the answer for a text in no regime: an index one past the last, and the point's
    // least cycles as measured.
    HoldoutPrediction prediction = {
        p.routine,    p.text,        static_cast<uint32_t>(sweep.regimes.size()),
        std::nullopt, p.leastCycles, "in no regime",
        p.unseen};
    for (uint32_t g = 0; g < sweep.regimes.size(); ++g) {
      const SweepRegime& regime = sweep.regimes[g];
      // Both ends belong to the regime. A text past a spilled regime's end but short of the next
      // one's start gets no regime, only a fuller reason: with an end of 4718592 and the next
      // start at 16777216, 8388608 bytes falls there. Looking at g + 1 relies on regimes ordered
      // by size.
      if (text.bytes >= regime.fromBytes && text.bytes <= regime.toBytes) {
        prediction.regime = g;
        prediction.measured = FittedCycles(p, regime);
      } else if (regime.spilledFrom != 0 && text.bytes > regime.toBytes &&
                 (g + 1 == sweep.regimes.size() || text.bytes < sweep.regimes[g + 1].fromBytes)) {
        prediction.refusal =
            "past the sizes " + regime.name + " held (" + SpillText(sweep, regime) + ")";
      }
    }
    for (const SweepFit& f : sweep.fits) {
      if (f.routine != p.routine || f.regime != prediction.regime || f.shape != LineShape::kAll ||
          f.unseen != p.unseen) {
        continue;
      }
      if (f.fit) {
        prediction.predicted = PredictedCycles(*f.fit, text, p.unseen);
        // The starting reason no longer applies once there is a prediction.
        prediction.refusal.clear();
      } else {
        prediction.refusal = f.refusal;
      }
    }
    out.push_back(prediction);
  }
  return out;
}
