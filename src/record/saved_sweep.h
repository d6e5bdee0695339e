// A saved sweep as --predict reads it back: the processor and counter rate of the machine that
// ran it, its cache levels and regimes, each fit's terms with their intervals, whatever terms the
// fits have, and how its rounds spread; and the reader of a --sweep --json file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/sweep_record.h"

// One term of a saved fit: its key in the JSON ("fixedCycles", "cyclesPerByte", ...), its value and
// its 95% interval, in time-stamp ticks.
struct SavedTerm {
  std::string key;
  double value, low, high;
};

// One fit of a saved sweep as its JSON holds it.
struct SavedFit {
  std::string routine, lineShape, regime;
  // Any other plain field of the fit (such as which calls it was measured on), as "key=value"
  // in the JSON's order: fits of one routine, shape and regime that differ only in these are
  // predicted side by side.
  std::string variant;
  uint64_t fittedFromBytes = 0, toBytes = 0;
  std::vector<SavedTerm> terms;  // empty when refused
  std::string refused;
  bool unseen = false;  // fitted to texts counted once (its "unseen" field)
};

// The rounds of one routine's points in one regime, learned or unseen, each over the figure of its
// point that the regime's fits take (its least round, or in a shared level its median): how much
// more the sweep's own measurements read while the machine was slowed, which a prediction states
// beside its figure.
struct SavedRoundSpread {
  std::string routine, regime;
  bool unseen = false;
  std::vector<double> overFitted;
};

// A shared level whose largest sizes ran out of the sweep's share of it (SweepRegime::spilledFrom):
// from fromBytes up the witness ran pace times its cost per byte at levelBytes (the level's
// fastest size below), where memory cost it memoryPace times that.
struct SavedSpill {
  std::string regime, witness;
  uint64_t fromBytes = 0, levelBytes = 0;
  double pace = 0, memoryPace = 0;
};

struct SavedSweep {
  std::string processorLine;
  std::optional<double> tscTicksPerSecond;
  std::optional<double> coreClockPerTsc;  // core cycles per tick over the sweep, when calibrated
  bool unseen = false;                    // every call of the sweep counted a text it had not seen
  std::vector<CacheRecord> caches;
  std::vector<std::string> regimes;  // names, from the smallest sizes up
  // The regimes whose fits take each point's median round ("fitsTake"); a sweep saved before
  // the field had every fit take the least.
  std::vector<std::string> medianRegimes;
  std::vector<SavedSpill> spills;  // one per regime that spilled; none in a file saved before
  std::vector<SavedFit> fits;
  std::vector<SavedRoundSpread> spreads;  // empty for a sweep saved without its points' rounds

  bool FitsMedian(const std::string& regime) const {
    return std::find(medianRegimes.begin(), medianRegimes.end(), regime) != medianRegimes.end();
  }
};

// Reads the text of a --sweep --json file. None when it is not a linebench-run-2 document with a
// sweep, or a fit lacks what a prediction needs; error then says what is wrong.
std::optional<SavedSweep> ReadSavedSweep(const std::string& text, std::string& error);
