// The sweep's plan as text, for the report and the files alike: the cache levels, sizes, and the
// distinct text sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"

// The cache levels as one line without a line end, e.g. "L1 data 32 KiB (64-byte lines, shared by
// 1), L2 unified 512 KiB (...)"; "none reported" for none.
std::string CacheLevelsText(const std::vector<CacheRecord>& caches);

// A byte count as the sweep prints sizes: "32 KiB", "32 MiB" when exact, else the plain count.
std::string BytesText(uint64_t bytes);

// The distinct sizes of the sweep's fitted texts (the holdout texts left out), smallest first.
std::vector<uint32_t> TextSizes(const SweepRecord& sweep);

// Which round of each point the regimes' fits take, as a phrase: "the least of each point's
// rounds" where every regime takes it, else with the regimes named, as "the least of each point's
// rounds in L1 and L2, the median in L3 and memory (shared with other processors)".
std::string FittedFiguresText(const SweepRecord& sweep);

// Where a shared level's sizes ran out of it, for a regime that spilled (SweepRegime::spilledFrom):
// "in L3 the texts from 8388608 bytes ran at 2.21x orenv_CountFileLines's cost per byte at 1572864
// bytes in their median round (memory: 5.18x), as if part of them came from memory: past this
// process's share of the level, so its fits stop at 4718592 bytes". Empty for one that did not.
std::string SpillText(const SweepRecord& sweep, const SweepRegime& regime);

// What a fit predicts for a text: fixed + per byte x bytes + per line end x line ends + per block x
// blocks with a line end (+ per surprise x the surprises of its unseen or learned reading).
double PredictedCycles(const CostFit& fit, const SweepText& text, bool unseen);

// One routine's measured figure (the one its regime's fits take, FittedCycles) on one holdout text,
// learned or unseen, beside what the fit over every shape of the text's regime, learned or unseen
// as the point is, predicts for it; no prediction when that fit was refused (or the text lies in
// no regime), with the reason.
struct HoldoutPrediction {
  uint32_t routine;  // index into SweepRecord::routines
  uint32_t text;     // index into SweepRecord::texts
  uint32_t regime;   // index into SweepRecord::regimes; regimes.size() for none
  std::optional<double> predicted;
  double measured;
  std::string refusal;  // why there is no prediction
  bool unseen = false;
};
// Every holdout point of the sweep, in the order of its points (by text, then routine).
std::vector<HoldoutPrediction> HoldoutPredictions(const SweepRecord& sweep);
