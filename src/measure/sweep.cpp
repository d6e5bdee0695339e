// The sweep's driver: its plan, its interleaved rounds over texts and routines, and its fits.
#include "measure/sweep.h"

#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "counters/counters.h"
#include "cpu/caches.h"
#include "harness/sample.h"
#include "harness/xorshift.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"
#include "stats/cost_model.h"
#include "stats/statistics.h"

namespace {

// One regime per cache level that holds some of the sizes (a size belongs to the smallest level it
// fits in), then "memory" for the sizes past the last level; one regime for all sizes when the
// processor reports no levels.
std::vector<SweepRegime> PlanRegimes(const std::vector<CacheRecord>& caches,
                                     const std::vector<uint32_t>& sizes) {
  std::vector<SweepRegime> regimes;
  if (caches.empty()) return {{"all sizes", sizes.front(), sizes.back()}};
  uint64_t below = 0;
  size_t next = 0;  // the first size not yet in a regime
  const auto take = [&](const std::string& name, uint64_t upTo) {
    const size_t first = next;
    while (next < sizes.size() && sizes[next] <= upTo) ++next;
    if (next > first) regimes.push_back({name, sizes[first], sizes[next - 1]});
  };
  for (const CacheRecord& cache : caches) {
    if (cache.bytes <= below) continue;  // a second cache of one level, or a smaller one above
    take("L" + std::to_string(cache.level), cache.bytes);
    below = cache.bytes;
  }
  take("memory", UINT64_MAX);
  return regimes;
}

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

}  // namespace

void StartSweep(RunRecord& record) {
  SweepRecord sweep;
  std::vector<uint64_t> cacheBytes;
  for (const CacheLevel& c : ReadCacheLevels()) {
    sweep.caches.push_back({c.level, c.type == CacheType::kData ? "data" : "unified", c.bytes,
                            c.lineBytes, c.sharedBy});
    cacheBytes.push_back(c.bytes);
  }
  for (const RecordRoutine& r : RoutinesThatRun(record)) sweep.routines.push_back(r.call.name);
  const std::vector<uint32_t> sizes = SweepSizes(cacheBytes, kSampleCapacity);
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) {
      for (const uint32_t bytes : sizes) sweep.texts.push_back({bytes, shape, mean, 0});
    }
  }
  sweep.regimes = PlanRegimes(sweep.caches, sizes);
  record.sweep = std::move(sweep);
}

void RunSweep(RunRecord& record) {
  SweepRecord& sweep = *record.sweep;
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  const uint32_t n = static_cast<uint32_t>(routines.size());
  const uint32_t textCount = static_cast<uint32_t>(sweep.texts.size());
  sweep.points.clear();
  for (uint32_t t = 0; t < textCount; ++t) {
    for (uint32_t r = 0; r < n; ++r) sweep.points.push_back({r, t, 0, {}, 0});
  }

  // The sample as it was, put back at the end.
  const uint32_t savedSize = SampleSize;
  const std::vector<uint8_t> saved(SampleBuffer, SampleBuffer + savedSize);
  uint32_t written = savedSize;  // bytes from the start that may be non-zero
  // A slow peer's calls per measurement on each text, chosen at its first visit and kept, so that
  // every round measures a point the same way; 0 until chosen.
  std::vector<uint32_t> budgetCalls(size_t{textCount} * n, 0);
  for (uint32_t round = 0; round < record.repeat; ++round) {
    const std::vector<uint32_t> textOrder = TextOrder(round, textCount);
    for (uint32_t visit = 0; visit < textCount; ++visit) {
      const uint32_t t = textOrder[visit];
      SweepText& text = sweep.texts[t];
      text.lineEnds = GenerateSweepText(SampleBuffer, text.bytes, text.shape, text.meanLineLength);
      // Zero what an earlier, longer text left past this one: contestants 1 and 3 read past the
      // data and count what they find there.
      if (written > text.bytes) std::memset(SampleBuffer + text.bytes, 0, written - text.bytes);
      written = text.bytes;
      SampleSize = text.bytes;  // contestant 1 counts SampleSize bytes
      // Each routine once, the order starting one place later for every text and round, so that
      // each routine is measured at every position of the order. The core clock is calibrated
      // around the whole sweep, not per text.
      for (const uint32_t r : RoundOrder(visit + round, n)) {
        const RecordRoutine& routine = routines[r];
        uint32_t& calls = budgetCalls[size_t{t} * n + r];
        if (calls == 0) {
          calls = routine.budgeted ? ChooseCalls(routine.call, SampleBuffer, text.bytes)
                                   : routine.call.calls;
        }
        const Measurement m = MeasureRoutine(routine.call, SampleBuffer, text.bytes, calls);
        SweepPoint& point = sweep.points[size_t{t} * n + r];
        point.cyclesPerCall.push_back(CyclesPerCall(m.totalCycles, calls));
        point.count = m.lastCount;
      }
    }
  }
  std::memcpy(SampleBuffer, saved.data(), savedSize);
  if (written > savedSize) std::memset(SampleBuffer + savedSize, 0, written - savedSize);
  SampleSize = savedSize;

  for (SweepPoint& point : sweep.points) {
    point.medianCycles = Summarise(std::span<const int64_t>(point.cyclesPerCall)).median;
  }
  sweep.fits.clear();
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t g = 0; g < sweep.regimes.size(); ++g) {
      const SweepRegime& regime = sweep.regimes[g];
      for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
        std::vector<CostPoint> points;
        for (const SweepPoint& p : sweep.points) {
          const SweepText& text = sweep.texts[p.text];
          if (p.routine == r && text.shape == shape && text.bytes >= regime.fromBytes &&
              text.bytes <= regime.toBytes) {
            points.push_back({static_cast<double>(text.bytes), static_cast<double>(text.lineEnds),
                              p.medianCycles});
          }
        }
        const CostFitResult result = FitCostModel(points);
        sweep.fits.push_back({r, shape, g, result.fit, result.refusal});
      }
    }
  }
}
