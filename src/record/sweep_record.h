// What a sweep measured and fitted: the cache levels it was planned around, one point per routine
// and text, and one cost-model fit per routine, line shape and cache regime. measure/ fills it;
// report/ prints it and export/ writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the line lengths of a sweep text are drawn: all the same, or uniform around the mean.
enum class LineShape { kFixed, kRandom };

// "fixed" or "random", as the outputs name the shape.
inline const char* LineShapeName(LineShape shape) {
  return shape == LineShape::kFixed ? "fixed" : "random";
}

struct CacheRecord {
  uint32_t level;
  std::string type;    // "data" or "unified"
  uint64_t bytes;      // one instance's size
  uint32_t lineBytes;  // 0: not reported
  uint32_t sharedBy;   // logical processors per instance; 0: not reported
};

// One sweep text: its size and its line shape at a mean line length (CR LF included).
struct SweepText {
  uint32_t bytes;
  LineShape shape;
  uint32_t meanLineLength;
  uint32_t lineEnds;  // CR LF pairs; every LF of a sweep text follows a CR, so also its LF bytes
};

// One routine on one text, over the sweep's rounds.
struct SweepPoint {
  uint32_t routine;                    // index into SweepRecord::routines
  uint32_t text;                       // index into SweepRecord::texts
  uint32_t count;                      // what the routine's last call returned
  std::vector<int64_t> cyclesPerCall;  // one per round, in time-stamp ticks
  double medianCycles;
};

// A coefficient with its 95% confidence interval.
struct Coefficient {
  double value, low, high;
};

// cycles per call = fixed + perByte * bytes + perLineEnd * line ends, fitted by least squares.
struct CostFit {
  Coefficient fixed, perByte, perLineEnd;  // time-stamp ticks
  double r2;
  uint32_t points;
};

// A cache regime: the sizes that fit in one level (and not in the level below), or, past the last
// level, the sizes that fit in none.
struct SweepRegime {
  std::string name;             // "L1", "L2", ... or "memory"
  uint32_t fromBytes, toBytes;  // the smallest and largest text size of the sweep in it
};

struct SweepFit {
  uint32_t routine;  // index into SweepRecord::routines
  LineShape shape;
  uint32_t regime;             // index into SweepRecord::regimes
  std::optional<CostFit> fit;  // none when the points cannot be fitted; refusal says why
  std::string refusal;
};

// The fewest rounds a sweep takes its medians over, and its rounds when none are asked for.
constexpr uint32_t kSweepMinRounds = 5;

// Below this r2 a fit is marked: the straight line misses most of the points' spread.
constexpr double kWeakFitR2 = 0.9;

struct SweepRecord {
  std::vector<CacheRecord> caches;    // data and unified levels, in level order
  std::vector<std::string> routines;  // names, contestants first, then the peers that ran
  std::vector<SweepText> texts;       // in measuring order: by shape, mean, then size
  std::vector<SweepRegime> regimes;   // from the smallest sizes up
  std::vector<SweepPoint> points;     // by text, then routine
  std::vector<SweepFit> fits;         // by routine, then regime, then shape
};
