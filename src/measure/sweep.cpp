// The sweep's driver: its plan, its buffer, its interleaved rounds over texts and routines, and its
// fits.
#include "measure/sweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "counters/counters.h"
#include "cpu/caches.h"
#include "harness/sample.h"
#include "harness/xorshift.h"
#include "measure/call_timing.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "results/sweep_figures.h"
#include "stats/cost_model.h"
#include "stats/statistics.h"

namespace {

// The processors of one core: the first level's sharing (its threads), 0 where not reported.
uint32_t CoreSharing(const std::vector<CacheRecord>& caches) {
  return caches.empty()
             ? 0
             : std::min_element(caches.begin(), caches.end(), [](const auto& a, const auto& b) {
                 return a.level < b.level;
               })->sharedBy;
}

// Shared past one core's threads: the other cores' traffic sets its pace.
bool SharedPastOneCore(const CacheRecord& cache, uint32_t core) {
  return core != 0 && cache.sharedBy > core;
}

}  // namespace

std::vector<SweepLevel> SweepLevels(const std::vector<CacheRecord>& caches) {
  const uint32_t core = CoreSharing(caches);
  std::vector<SweepLevel> levels;
  for (const CacheRecord& c : caches) levels.push_back({c.bytes, SharedPastOneCore(c, core)});
  return levels;
}

std::vector<SweepRegime> PlanRegimes(const std::vector<CacheRecord>& caches,
                                     const std::vector<uint32_t>& sizes) {
  std::vector<SweepRegime> regimes;
  if (caches.empty()) return {{"all sizes", sizes.front(), sizes.back()}};
  const uint32_t core = CoreSharing(caches);
  uint64_t below = 0;
  size_t next = 0;  // the first size not yet in a regime
  const auto take = [&](const std::string& name, uint64_t upTo, bool shared) {
    const size_t first = next;
    while (next < sizes.size() && sizes[next] <= upTo) ++next;
    if (next > first) regimes.push_back({name, sizes[first], sizes[next - 1], shared});
  };
  for (const CacheRecord& cache : caches) {
    if (cache.bytes <= below) continue;  // a second cache of one level, or a smaller one above
    take("L" + std::to_string(cache.level), cache.bytes, SharedPastOneCore(cache, core));
    below = cache.bytes;
  }
  take("memory", UINT64_MAX, true);
  return regimes;
}

namespace {

constexpr uint32_t kUnseenCalls = 200;  // calls per measurement with --unseen, at most

// The order round `round` visits count texts in: a shuffle from a seed of the round alone, so
// that a disturbance of the machine lasting seconds (a neighbour's build, a busy sibling core)
// falls on different texts in each round, and the same sweep visits them the same way every run.
std::vector<uint32_t> TextOrder(uint32_t round, uint32_t count) {
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  XorShift32 random = {0x2545F491u + round * 0x9E3779B9u};
  for (uint32_t i = count; i > 1; --i) {
    std::swap(order[i - 1], order[random.Below(i)]);  // Fisher-Yates
  }
  return order;
}

// Whether the sweep measures a routine on the texts past the sample's capacity: the contestants
// and the load ceiling, the memory's own pace. The other peers are a byte loop, memchr and the
// like at 1 to 3 ticks a byte, or vector loops like the contestants: 10 calls of a byte loop on
// 128 MiB take seconds, and the sweep with them would take minutes more.
bool SweptPastCapacity(const RecordRoutine& routine) {
  return !routine.budgeted;
}
const std::string kNotSweptPastCapacity =
    "not measured past the sample's " + std::to_string(kSampleCapacity) +
    " bytes: the sweep measures only the contestants and the load ceiling there";

// The calls for routine on (buffer, size) past the sample's capacity, from the wall time of one
// call: the time budget's, or kFewestCallsPast where even the budget's fewest calls would
// overrun it. A call that long counts a text from memory in millions of counter ticks, so three
// of them give its cost per call as closely as ten, and past 64 MiB those ten calls of every
// routine on every text were most of the sweep's minute.
constexpr uint32_t kFewestCallsPast = 3;
uint32_t CallsFromOneCall(const RoundRoutine& routine, const uint8_t* buffer, uint32_t size) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  MeasureRoutine(routine, buffer, size, 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds * kMinimumCalls > kBudgetSeconds ? kFewestCallsPast : CallsWithinBudget(seconds);
}

}  // namespace

uint32_t HoldoutSize(const SweepRegime& regime, std::span<const uint32_t> sizes,
                     std::span<const SweepLevel> levels) {
  const double middle = std::sqrt(static_cast<double>(regime.fromBytes) * regime.toBytes);
  const uint32_t size = static_cast<uint32_t>(std::lround(middle));
  if (!NearCacheLevel(size, levels)) return size;
  uint32_t nearest = regime.fromBytes;
  for (const uint32_t s : sizes) {
    if (s >= regime.fromBytes && s <= regime.toBytes &&
        std::abs(std::log(s / middle)) < std::abs(std::log(nearest / middle))) {
      nearest = s;
    }
  }
  return nearest;
}

void StartSweep(RunRecord& record, uint64_t topBytes) {
  SweepRecord sweep;
  for (const CacheLevel& c : ReadCacheLevels()) {
    sweep.caches.push_back({c.level, c.type == CacheType::kData ? "data" : "unified", c.bytes,
                            c.lineBytes, c.sharedBy});
  }
  const std::vector<SweepLevel> levels = SweepLevels(sweep.caches);
  for (const RecordRoutine& r : RoutinesThatRun(record)) sweep.routines.push_back(r.call.name);
  SweepTop top = SweepTopSize(levels, kSampleCapacity);
  if (topBytes > 0 && topBytes < top.bytes) {
    top = {topBytes,
           "capped at " + std::to_string(topBytes) + " bytes by LINEBENCH_TEST_SWEEP_TOP"};
  }
  sweep.largestText = top.bytes;
  sweep.sizeCap = top.cap;
  const std::vector<uint32_t> sizes = SweepSizes(levels, top.bytes, kSampleCapacity);
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) {
      for (const uint32_t bytes : sizes) sweep.texts.push_back({bytes, shape, mean, 0, 0});
    }
  }
  for (const uint32_t mean : kSweepRealMeans) {
    for (const uint32_t bytes : sizes) sweep.texts.push_back({bytes, LineShape::kReal, mean, 0, 0});
  }
  sweep.regimes = PlanRegimes(sweep.caches, sizes);
  for (const SweepRegime& regime : sweep.regimes) {
    sweep.texts.push_back({HoldoutSize(regime, sizes, levels), LineShape::kHoldout, 0, 0, 0});
  }
  record.sweep = std::move(sweep);
}

SweepBuffer AllocateSweepBuffer(uint64_t largestText) {
  const uint64_t capacity = SweepBufferCapacity(largestText);
  // 16 more bytes than the margins and capacity, so the start can be rounded up to a multiple of
  // 16 whatever the allocation's own alignment, as for the sample buffer.
  uint8_t* base = platform::AllocateZeroed(
      static_cast<size_t>(kSampleLeadMargin + capacity + kSampleTailMargin + 16));
  if (base == nullptr) return {nullptr, capacity};
  const uintptr_t lead = reinterpret_cast<uintptr_t>(base) + kSampleLeadMargin;
  return {base + ((lead + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(base), capacity};
}

namespace {

// Marks where a point's measurement goes: pointOf[PointSlot(t, r, n, unseen)] is the point of
// routine r on text t, learned or unseen, or kNotMeasured for a slow peer on a text past the
// sample's capacity (and for every unseen one without --unseen).
constexpr uint32_t kNotMeasured = UINT32_MAX;
size_t PointSlot(uint32_t t, uint32_t r, uint32_t n, bool unseen) {
  return (size_t{t} * n + r) * 2 + (unseen ? 1 : 0);
}
std::vector<uint32_t> PlanPoints(SweepRecord& sweep, const std::vector<RecordRoutine>& routines) {
  const uint32_t n = static_cast<uint32_t>(routines.size());
  std::vector<uint32_t> pointOf(sweep.texts.size() * n * 2, kNotMeasured);
  sweep.points.clear();
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < n; ++r) {
      if (sweep.texts[t].bytes > kSampleCapacity && !SweptPastCapacity(routines[r])) continue;
      for (const bool unseen : {false, true}) {
        if (unseen && !sweep.unseen) continue;
        pointOf[PointSlot(t, r, n, unseen)] = static_cast<uint32_t>(sweep.points.size());
        sweep.points.push_back({r, t, 0, {}, 0, 0, unseen});
      }
    }
  }
  return pointOf;
}

// Writes text at texts, keeping its counts in it, and zeroes what an earlier, longer text left
// past it (written: the bytes from the start that may be non-zero): contestants 1 and 3 read past
// the data and count what they find there. Its surprises are counted on its first write only
// (first): the same text every time, and two readings of the model take a tenth of a second at
// 128 MiB.
void WriteText(SweepText& text, uint8_t* texts, uint32_t& written, bool first) {
  const Readings readings = first ? Readings::kFirstAndSecond : Readings::kNone;
  const TextCounts counts =
      text.shape == LineShape::kHoldout
          ? GenerateHoldoutText(texts, text.bytes, readings)
          : GenerateSweepText(texts, text.bytes, text.shape, text.meanLineLength, readings);
  text.lineEnds = counts.lineEnds;
  text.blocks = counts.blocks;
  if (first) {
    text.surprises = counts.surprises;
    text.learnedSurprises = counts.learnedSurprises;
  }
  if (written > text.bytes) std::memset(texts + text.bytes, 0, written - text.bytes);
  written = text.bytes;
}

// The calls of routine's measurements on the text at texts, chosen at the point's first visit and
// kept, so that every round measures a point the same way. A text past the sample's capacity is
// not what the designed 2000 calls were set for: at 128 MiB they would take seconds, so every
// routine gets the time budget there, chosen from one call, which takes a millisecond or more at
// those sizes.
uint32_t CallsOf(const RecordRoutine& routine, const SweepText& text, const uint8_t* texts) {
  return text.bytes > kSampleCapacity ? CallsFromOneCall(routine.call, texts, text.bytes)
         : routine.budgeted           ? ChooseCalls(routine.call, texts, text.bytes).calls
                                      : routine.call.calls;
}

// One unseen measurement of routine, `calls` calls at most kUnseenCalls, each on the next text of
// ring, whose counts should all be expected. Every call is a first call on its text, so no call
// waits for the predictor to learn: kUnseenCalls independent calls give the mean well within the
// rounds' spread. Returns the measurement; measured is set to the calls it made.
Measurement MeasureUnseen(const RecordRoutine& routine, UnseenRing& ring, uint32_t calls,
                          std::optional<uint32_t> expected, uint32_t& measured,
                          uint32_t& wrongCounts) {
  measured = std::min(calls, kUnseenCalls);
  const TimedCalls timed = MeasureEachCallInRing(routine.call, ring, measured, expected);
  wrongCounts += timed.wrongCounts;
  return timed.total;
}

// The smallest size the fit over every shape takes in regime. Past the sample's capacity, with
// three sizes or more, the regime's smallest is left out: the predictor still learns texts of
// sparse lines there over the time budget's calls. On the build machine, at 1.5 MiB in its L3,
// lines of 120 bytes cost 7 to 12 ticks a block with a line end, against 30 to 44 from 3.6 MiB
// up, and with that size in it the fit predicted real 4 MiB files 33% to 48% too low.
uint32_t AllShapesFrom(const SweepRecord& sweep, const SweepRegime& regime) {
  if (regime.fromBytes <= kSampleCapacity) return regime.fromBytes;
  std::vector<uint32_t> sizes;
  for (const uint32_t s : TextSizes(sweep)) {
    if (s >= regime.fromBytes && s <= regime.toBytes) sizes.push_back(s);
  }
  return sizes.size() >= 3 ? sizes[1] : regime.fromBytes;
}

// The points of routine r in regime, learned or unseen, of one shape or (kAll) of every fitted
// shape, each with the bytes the routine examines of its text.
std::vector<CostPoint> FitPoints(const SweepRecord& sweep, const RecordRoutine& routine, uint32_t r,
                                 const SweepRegime& regime, LineShape shape, bool unseen) {
  const bool takesLength = routine.call.count != nullptr;
  const uint32_t from = shape == LineShape::kAll ? AllShapesFrom(sweep, regime) : regime.fromBytes;
  std::vector<CostPoint> points;
  for (const SweepPoint& p : sweep.points) {
    const SweepText& text = sweep.texts[p.text];
    const bool ofShape =
        shape == LineShape::kAll ? text.shape != LineShape::kHoldout : text.shape == shape;
    if (p.routine == r && p.unseen == unseen && ofShape && text.bytes >= from &&
        text.bytes <= regime.toBytes) {
      points.push_back({static_cast<double>(BytesExamined(takesLength, text.bytes)),
                        static_cast<double>(text.lineEnds), static_cast<double>(text.blocks),
                        FittedCycles(p, regime), static_cast<double>(SurprisesOf(text, p.unseen))});
    }
  }
  return points;
}

// One routine's fits of one regime, learned or unseen: one per line shape, over the points' figures
// that the regime's fits take (FittedCycles), then the fit over every shape with the surprises as a
// fourth count, the one that predicts.
void FitRegime(SweepRecord& sweep, const RecordRoutine& routine, uint32_t r, uint32_t g,
               bool unseen) {
  const SweepRegime& regime = sweep.regimes[g];
  for (const LineShape shape : kFittedShapes) {
    if (regime.toBytes > kSampleCapacity && !SweptPastCapacity(routine)) {
      sweep.fits.push_back({r, shape, g, std::nullopt, kNotSweptPastCapacity, 0, unseen});
      continue;
    }
    const std::vector<CostPoint> points = FitPoints(sweep, routine, r, regime, shape, unseen);
    const CostFitResult result = FitCostModel(points, shape == LineShape::kAll);
    sweep.fits.push_back(
        {r, shape, g, result.fit, result.refusal,
         shape == LineShape::kAll ? AllShapesFrom(sweep, regime) : regime.fromBytes, unseen});
  }
}

// Routine r's cost per byte at a size: the median over its learned points of the sweep's own
// shapes there of their median round over the text's bytes; 0 when it has none.
double MedianPace(const SweepRecord& sweep, uint32_t r, uint32_t bytes) {
  std::vector<double> paces;
  for (const SweepPoint& p : sweep.points) {
    const SweepText& text = sweep.texts[p.text];
    if (p.routine == r && !p.unseen && text.bytes == bytes && text.shape != LineShape::kHoldout &&
        p.medianCycles > 0) {
      paces.push_back(p.medianCycles / text.bytes);
    }
  }
  return paces.empty() ? 0 : Median(paces);
}

}  // namespace

void MarkSpilledSizes(SweepRecord& sweep) {
  const auto memory = std::find_if(sweep.regimes.begin(), sweep.regimes.end(),
                                   [](const SweepRegime& g) { return g.name == "memory"; });
  if (memory == sweep.regimes.end()) return;
  const uint32_t memoryFrom = memory->fromBytes;
  const std::vector<uint32_t> sizes = TextSizes(sweep);
  for (SweepRegime& regime : sweep.regimes) {
    if (!regime.fitsMedian || regime.name == "memory") continue;
    std::vector<uint32_t> inLevel;
    for (const uint32_t s : sizes) {
      if (s >= regime.fromBytes && s <= regime.toBytes) inLevel.push_back(s);
    }
    // The witness: the routine whose memory pace is the most times its least at the level's sizes.
    double most = 0, past = 0;  // the witness's memory pace over its least, and its memory pace
    uint32_t witness = 0;
    for (uint32_t r = 0; r < sweep.routines.size(); ++r) {
      double least = 0;
      for (const uint32_t s : inLevel) {
        const double pace = MedianPace(sweep, r, s);
        if (pace > 0 && (least == 0 || pace < least)) least = pace;
      }
      const double inMemory = MedianPace(sweep, r, memoryFrom);
      if (least > 0 && inMemory / least > most) {
        most = inMemory / least;
        past = inMemory;
        witness = r;
      }
    }
    // Under kSpillWitnessLeast a size's own spread between rounds (5% to 10% of a median here)
    // would be a large share of the way to memory: no routine can tell where the level ends.
    if (most < kSpillWitnessLeast) continue;
    // The level's pace: the least of the sizes below, so that one busy minute on its smallest
    // size does not set the mark.
    double level = 0;
    uint32_t levelBytes = 0, held = regime.fromBytes;
    for (const uint32_t size : inLevel) {
      const double pace = MedianPace(sweep, witness, size);
      if (pace <= 0) continue;
      // The cost per byte of a text with a share f of its bytes from memory is (1 - f) times the
      // level's plus f times memory's: past kSpillShare of the way, f is past kSpillShare.
      if (level > 0 && past > level && (pace - level) / (past - level) > kSpillShare) {
        regime.spilledFrom = size;
        regime.spillWitness = witness;
        regime.spillLevelBytes = levelBytes;
        regime.spillPace = pace / level;
        regime.memoryPace = past / level;
        regime.toBytes = held;
        break;
      }
      if (level == 0 || pace < level) {
        level = pace;
        levelBytes = size;
      }
      held = size;
    }
  }
}

void FitSweep(SweepRecord& sweep, const std::vector<RecordRoutine>& routines) {
  sweep.fits.clear();
  for (uint32_t r = 0; r < routines.size(); ++r) {
    for (uint32_t g = 0; g < sweep.regimes.size(); ++g) {
      FitRegime(sweep, routines[r], r, g, false);
      if (sweep.unseen) FitRegime(sweep, routines[r], r, g, true);
    }
  }
}

namespace {

// The measurements told to the sweep's observer, counted as they start.
struct SweepTally {
  const SweepObserver& observer;
  uint32_t total;
  uint32_t started = 0;
  void Next(const RecordRoutine& routine) {
    if (observer) observer(++started, total, routine.call.name);
  }
};

// One visit of text t in a round: each routine once on the text itself, the order starting one
// place later for every text and round (order), so that each routine is measured at every
// position; then, with --unseen, each routine in the same order on the texts of one ring of the
// text's variants. calls holds each routine's calls on this text, 0 until its first visit.
void VisitText(RunRecord& record, const std::vector<RecordRoutine>& routines,
               const std::vector<uint32_t>& pointOf, uint32_t t, const std::vector<uint32_t>& order,
               const SweepBuffer& buffer, uint32_t seed, uint32_t* calls, SweepTally& tally) {
  SweepRecord& sweep = *record.sweep;
  const SweepText& text = sweep.texts[t];
  const uint32_t n = static_cast<uint32_t>(routines.size());
  std::vector<std::optional<uint32_t>> expected(n);
  std::vector<int64_t> learned(n);
  for (const uint32_t r : order) {
    const uint32_t at = pointOf[PointSlot(t, r, n, false)];
    if (at == kNotMeasured) continue;
    platform::EndIfInterrupted();  // an interrupt ends the run between measurements
    tally.Next(routines[r]);
    if (calls[r] == 0) calls[r] = CallsOf(routines[r], text, buffer.start);
    const Measurement m = MeasureRoutine(routines[r].call, buffer.start, text.bytes, calls[r]);
    learned[r] = CyclesPerCall(m.totalCycles, calls[r]);
    sweep.points[at].cyclesPerCall.push_back(learned[r]);
    sweep.points[at].count = m.lastCount;
    // The count every variant must give: the text's own (the load ceiling's is not a count).
    if (!record.Routine(routines[r].recordIndex).computeCeiling) expected[r] = m.lastCount;
  }
  if (!sweep.unseen) return;
  UnseenRing ring(buffer.start, text.bytes, text.blocks, kUnseenCalls, buffer.start,
                  buffer.capacity, seed);
  if (ring.Short()) ++sweep.unseenShortRings;
  for (const uint32_t r : order) {
    const uint32_t at = pointOf[PointSlot(t, r, n, true)];
    if (at == kNotMeasured) continue;
    tally.Next(routines[r]);
    SweepPoint& point = sweep.points[at];
    platform::EndIfInterrupted();
    // A text that is its own ring (kPredictorReach blocks with a line end or more) is unseen on
    // every call of the learned measurement already, which counted the text itself over and over
    // as the ring would: that measurement is the unseen one too, and the sweep saves the calls,
    // seconds past 64 MiB. So is a one-variant text (lines of one length) past the sample's
    // capacity, whose calls take milliseconds. Below it such a text is still timed call by call,
    // as every unseen measurement is, since a call timed on its own costs more than its share of
    // a measurement's calls: on the build machine mostly 20 to 50 ticks more for
    // orenv_CountFileLines from 1 to 36 KiB. With only the other shapes paying that, the unseen
    // fits put it on their surprises (0.27 to 0.33 ticks each, against 0.08 to 0.10 with these
    // timed apart) and priced orenv_CountFileLines, which has no branch on the data, unseen at
    // 1.19 to 1.28 times its learned cost on a real 20 KiB file that measured 0.99 to 1.05 times.
    if (ring.Variants() == 1 && (IsOwnRing(text.blocks) || text.bytes > kSampleCapacity)) {
      point.cyclesPerCall.push_back(learned[r]);
      point.count = sweep.points[pointOf[PointSlot(t, r, n, false)]].count;
      continue;
    }
    uint32_t measured = 0;
    const Measurement m =
        MeasureUnseen(routines[r], ring, calls[r], expected[r], measured, sweep.unseenWrongCounts);
    point.cyclesPerCall.push_back(CyclesPerCall(m.totalCycles, measured));
    point.count = m.lastCount;
  }
}

}  // namespace

void RunSweep(RunRecord& record, const SweepBuffer& buffer, const SweepObserver& observer) {
  SweepRecord& sweep = *record.sweep;
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  const uint32_t n = static_cast<uint32_t>(routines.size());
  const uint32_t textCount = static_cast<uint32_t>(sweep.texts.size());
  const std::vector<uint32_t> pointOf = PlanPoints(sweep, routines);

  // The loaded sample's size, put back at the end.
  const uint32_t savedSize = SampleSize;
  uint32_t written = 0;
  // The calls per measurement of each routine on each text; 0 until its first visit.
  std::vector<uint32_t> calls(size_t{textCount} * n, 0);
  SweepTally tally = {observer, record.repeat * static_cast<uint32_t>(sweep.points.size())};
  for (uint32_t round = 0; round < record.repeat; ++round) {
    const std::vector<uint32_t> textOrder = TextOrder(round, textCount);
    for (uint32_t visit = 0; visit < textCount; ++visit) {
      const uint32_t t = textOrder[visit];
      WriteText(sweep.texts[t], buffer.start, written, round == 0);
      SampleSize = sweep.texts[t].bytes;  // contestant 1 counts SampleSize bytes
      // The core clock is calibrated around the whole sweep, not per text.
      VisitText(record, routines, pointOf, t, RoundOrder(visit + round, n), buffer,
                0x5EED0000u + round * textCount + t, &calls[size_t{t} * n], tally);
    }
  }
  std::memset(buffer.start, 0, written);
  SampleSize = savedSize;

  for (SweepPoint& point : sweep.points) {
    const std::span<const int64_t> rounds(point.cyclesPerCall);
    point.medianCycles = Summarise(rounds).median;
    point.leastCycles =
        rounds.empty() ? 0 : static_cast<double>(*std::min_element(rounds.begin(), rounds.end()));
  }
  MarkSpilledSizes(sweep);
  FitSweep(sweep, routines);
}
