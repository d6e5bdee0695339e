// What a sweep measured and fitted: the cache levels it was planned around, one point per routine
// and text, and one cost-model fit per routine, line shape and cache regime. measure/ fills it;
// report/ prints it and export/ writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the line lengths of a sweep text are drawn: all the same, or uniform around the mean; or a
// real-looking text (blank lines, indentation, long comments) that no fit sees, held out to be
// predicted.
// kReal draws its lengths from the line lengths of real files. kAll names no text: it is the
// shape of the fit over every fitted shape at once, the one that predicts.
enum class LineShape { kFixed, kRandom, kHoldout, kReal, kAll };

// "fixed", "random", "holdout", "real" or "all", as the outputs name the shape.
inline const char* LineShapeName(LineShape shape) {
  switch (shape) {
    case LineShape::kFixed:
      return "fixed";
    case LineShape::kRandom:
      return "random";
    case LineShape::kHoldout:
      return "holdout";
    case LineShape::kReal:
      return "real";
    case LineShape::kAll:
      break;
  }
  return "all";
}

struct CacheRecord {
  uint32_t level;
  std::string type;    // "data" or "unified"
  uint64_t bytes;      // one instance's size
  uint32_t lineBytes;  // 0: not reported
  uint32_t sharedBy;   // logical processors per instance; 0: not reported
};

// The blocks a text's third count is of: 32 bytes each from the text's first byte, one mask of the
// CR LF contestants' walks (measure/sweep_texts.h says why).
constexpr uint32_t kLineEndBlockBytes = 32;
// A text's surprises (measure/sweep_texts.h) are the branches of the walks that a model of a
// processor's predictor mispredicts: 2-bit counters indexed by the last kSurpriseHistory branch
// outcomes, and kSurpriseLongEntries tagged 3-bit counters indexed by a hash of the last
// kSurpriseLongHistory, which take over from the short ones once they hold a history; a learned
// text's are those of a second reading. The model is named in the JSON (kSurpriseModel), and a
// saved sweep counted by another is not read back.
constexpr uint32_t kSurpriseHistory = 12;
constexpr uint32_t kSurpriseLongHistory = 128;
constexpr uint32_t kSurpriseLongEntries = 1u << 14;
inline constexpr const char* kSurpriseModel =
    "walk branches mispredicted: 2-bit counters on the last 12 outcomes, 16384 tagged 3-bit "
    "counters on the last 128; learned texts on a second reading";
static_assert(kSurpriseHistory == 12 && kSurpriseLongHistory == 128 &&
                  kSurpriseLongEntries == 16384,
              "say the new sizes in kSurpriseModel, which names the model to saved sweeps");

// One sweep text: its size and its line shape at a mean line length (CR LF included).
struct SweepText {
  uint32_t bytes;
  LineShape shape;
  uint32_t meanLineLength;  // 0 for the holdout, whose lengths follow no one mean
  uint32_t lineEnds;  // CR LF pairs; every LF of a sweep text follows a CR, so also its LF bytes
  uint32_t blocks;    // its kLineEndBlockBytes blocks that hold an LF
  uint32_t surprises = 0;         // the walks' branches a first reading's history did not foretell
  uint32_t learnedSurprises = 0;  // and those a second reading's did not (the learned fits')
};

// The surprises a point of text takes: a first reading's for an unseen one, a second's for a
// learned one.
inline uint32_t SurprisesOf(const SweepText& text, bool unseen) {
  return unseen ? text.surprises : text.learnedSurprises;
}

// One routine on one text, over the sweep's rounds, learned (the designed calls on the text
// itself) or unseen (every call on a text the predictor has not learned, UnseenRing).
struct SweepPoint {
  uint32_t routine;                    // index into SweepRecord::routines
  uint32_t text;                       // index into SweepRecord::texts
  uint32_t count;                      // what the routine's last call returned
  std::vector<int64_t> cyclesPerCall;  // one per round, in time-stamp ticks
  double medianCycles;
  // The least of the rounds, the figure the fits of a private level take: on a machine whose other
  // processors are busy, a round may run at half speed throughout (measure/sweep.cpp says how that
  // was seen), and the quietest round is the processor's own cost.
  double leastCycles = 0;
  bool unseen = false;
};

// A coefficient with its 95% confidence interval.
struct Coefficient {
  double value, low, high;
};

// cycles per call = fixed + perByte * bytes + perLineEnd * line ends + perBlock * blocks with a
// line end, fitted by least squares.
struct CostFit {
  Coefficient fixed, perByte, perLineEnd, perBlock;  // time-stamp ticks
  double r2;
  uint32_t points;
  // How much each slope's variance grows because the points' counts move together: 1 / (1 - R^2)
  // of that count against the other two; 1 when it moves on its own.
  struct {
    double bytes, lineEnds, blocks;
  } varianceInflation;
  // The fit over every line shape also costs the surprises (measure/sweep_texts.h): blocks whose
  // count of line ends the blocks before did not foretell; with that count's variance inflation.
  std::optional<Coefficient> perSurprise = std::nullopt;
  double surprisesInflation = 0;
};

// A cache regime: the sizes that fit in one level (and not in the level below), or, past the last
// level, the sizes that fit in none.
struct SweepRegime {
  std::string name;             // "L1", "L2", ... or "memory"
  uint32_t fromBytes, toBytes;  // the smallest and largest text size of the sweep in it
  // Whether its fits take each point's median round, not its least (SweepPoint): a level that
  // other processors share, and memory, run at the pace of their traffic, which moves by the
  // minute, and a fastest round there is a rare quiet moment, not the routine's own cost.
  bool fitsMedian = false;
  // The sizes of a shared level that its texts did not stay in (MarkSpilledSizes,
  // measure/sweep.h): from spilledFrom up they ran, in their median round, spillPace times the
  // witness routine's cost per byte at spillLevelBytes (its least below), where memory cost it
  // memoryPace times that. toBytes is then the largest size under spilledFrom. 0: every size
  // stayed (or none could tell).
  uint32_t spilledFrom = 0;
  uint32_t spillLevelBytes = 0;
  uint32_t spillWitness = 0;  // index into SweepRecord::routines
  double spillPace = 0, memoryPace = 0;
};

// The figure of point that the fits of regime take.
inline double FittedCycles(const SweepPoint& point, const SweepRegime& regime) {
  return regime.fitsMedian ? point.medianCycles : point.leastCycles;
}

// The fits of every routine and regime, in this order: each measured shape alone, then all of
// them with the surprises (the fit that predicts).
constexpr LineShape kFittedShapes[] = {LineShape::kFixed, LineShape::kRandom, LineShape::kReal,
                                       LineShape::kAll};

struct SweepFit {
  uint32_t routine;  // index into SweepRecord::routines
  LineShape shape;
  uint32_t regime;             // index into SweepRecord::regimes
  std::optional<CostFit> fit;  // none when the points cannot be fitted; refusal says why
  std::string refusal;
  // The smallest size of the points fitted: the regime's, or for the fit over every shape past
  // the sample's capacity its second (measure/sweep.cpp says why); 0: the regime's.
  uint32_t fittedFromBytes = 0;
  bool unseen = false;  // fitted to the unseen points, not the learned ones
};

// The fewest rounds a sweep takes its medians over, and its rounds when none are asked for.
constexpr uint32_t kSweepMinRounds = 5;

// Below this r2 a fit is marked: the straight line misses most of the points' spread.
constexpr double kWeakFitR2 = 0.9;

struct SweepRecord {
  std::vector<CacheRecord> caches;    // data and unified levels, in level order
  std::vector<std::string> routines;  // names, contestants first, then the peers that ran
  uint64_t largestText = 0;           // the sizes' top: 4 times the largest level, or capped
  std::string sizeCap;                // why the sizes stop short of 4 times the largest level
  std::vector<SweepText> texts;       // by shape, mean, then size; the holdout texts last
  std::vector<SweepRegime> regimes;   // from the smallest sizes up
  std::vector<SweepPoint> points;     // by text, then routine, learned before unseen
  std::vector<SweepFit> fits;         // by routine, then regime, learned before unseen, then shape
  // --unseen: every text measured twice, learned and unseen (every call on a text of an
  // UnseenRing), with fits of each; this many unseen calls returned a count other than that of
  // the text itself.
  bool unseen = false;
  uint32_t unseenWrongCounts = 0;
  // Visits whose ring had fewer variants than the predictor's reach asks for (UnseenRing::Short).
  uint32_t unseenShortRings = 0;
};
