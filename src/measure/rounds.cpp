// Interleaved rounds over the contestants and peers, with the designed measurement of the timed
// section as the unit of work, the core clock calibrated per round and the slow peers' time
// budget.
#include "measure/rounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "counters/counters.h"
#include "cpu/caches.h"
#include "cpu/cpu.h"
#include "harness/sample.h"
#include "measure/calibration.h"
#include "measure/call_timing.h"
#include "measure/placements.h"
#include "measure/unseen_texts.h"
#include "peers/peers.h"
#include "platform/interrupts.h"
#include "stats/statistics.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds from start to now.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

Measurement MeasureRoutine(const RoundRoutine& r, const uint8_t* buffer, uint32_t size,
                           uint32_t calls) {
  return r.count != nullptr ? Measure(r.count, buffer, size, calls)
                            : Measure(r.countSample, buffer, calls);
}

std::vector<uint32_t> RoundOrder(uint32_t round, uint32_t n) {
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = (i + round) % n;
  return order;
}

RoundsResult RunRounds(std::span<const RoundRoutine> routines, uint8_t* buffer, uint32_t size,
                       uint32_t rounds, const RoundsObserver& observer) {
  const uint32_t n = static_cast<uint32_t>(routines.size());
  RoundsResult result;
  result.byRoutine.assign(n, std::vector<Measurement>(rounds));
  result.learning.assign(n, std::vector<LearningCurve>(rounds));
  result.wrongCounts.assign(n, 0);
  // The wall time of each routine's last measurement, for the estimate of the time left: every
  // round measures the same routines, so the rounds still to come cost what the last one did.
  std::vector<double> lastSeconds(n, -1);
  const Clock::time_point start = Clock::now();
  for (uint32_t round = 0; round < rounds; ++round) {
    result.calibrations.push_back(CalibrateCoreClock());
    result.orders.push_back(RoundOrder(round, n));
    for (uint32_t place = 0; place < n; ++place) {
      const uint32_t i = result.orders.back()[place];
      const RoundRoutine& r = routines[i];
      if (observer) {
        double known = 0, left = 0;
        uint32_t measured = 0;
        for (double s : lastSeconds) {
          if (s >= 0) known += s, ++measured;
        }
        if (measured > 0) {
          const double perRoutine = known / measured;  // for those not yet measured once
          for (uint32_t p = place; p < n; ++p) {
            const double s = lastSeconds[result.orders.back()[p]];
            left += s >= 0 ? s : perRoutine;
          }
          left += (rounds - round - 1) * (known + perRoutine * (n - measured));
        }
        observer({round, rounds, r.name, measured > 0 ? left : -1.0, SecondsSince(start)});
      }
      platform::EndIfInterrupted();  // an interrupt ends the run between measurements
      const Clock::time_point before = Clock::now();
      const TimedCalls timed = r.unseen != nullptr ? MeasureEachCallUnseen(r, *r.unseen, buffer,
                                                                           r.calls, r.expectedCount)
                                                   : MeasureEachCall(r, buffer, size, r.calls);
      result.byRoutine[i][round] = timed.total;
      result.learning[i][round] = timed.learning;
      result.wrongCounts[i] += timed.wrongCounts;
      lastSeconds[i] = SecondsSince(before);
    }
  }
  return result;
}

uint32_t CallsWithinBudget(double secondsPerCall) {
  if (!(secondsPerCall * kCallsPerMeasurement > kBudgetSeconds)) return kCallsPerMeasurement;
  // The last step of 10, 20, 50, 100, ... whose calls still fit in the budget, so that no
  // measurement takes more than its share of a round: a probe a little faster or slower in
  // another run lands on the same step, so both runs measure with the same calls.
  uint32_t fitting = kMinimumCalls;
  for (uint32_t step = kMinimumCalls; step < kCallsPerMeasurement; step *= 10) {
    for (const uint32_t calls : {step, 2 * step, 5 * step}) {
      if (calls < kCallsPerMeasurement && calls * secondsPerCall <= kBudgetSeconds) fitting = calls;
    }
  }
  return fitting;
}

CallsChoice CallsChoiceFor(double secondsPerCall) {
  CallsChoice choice = {CallsWithinBudget(secondsPerCall), 0};
  // A routine whose cost lies near a step's edge may get the next step in another run: the row
  // says so. The band is how far this machine's probes differ from run to run.
  for (const double factor : {1 / kProbeSpread, kProbeSpread}) {
    const uint32_t other = CallsWithinBudget(secondsPerCall * factor);
    if (other != choice.calls) choice.otherCalls = other;
  }
  return choice;
}

CallsChoice ChooseCalls(const RoundRoutine& routine, const uint8_t* buffer, uint32_t size) {
  // Warm first, so that the probe times the routine and not its first touch of the code, the
  // sample's pages or a wide vector unit waking up.
  MeasureRoutine(routine, buffer, size, kWarmupCalls);
  // Then the routine's own ticks per call (the measurement's fixed costs left out), turned into
  // seconds by the counter's rate over the same probe.
  const uint64_t ticksBefore = SerialisedTimestamp();
  const Clock::time_point start = Clock::now();
  std::vector<double> ticks;
  for (uint32_t i = 0; i < kProbes; ++i) {
    const Measurement m = MeasureRoutine(routine, buffer, size, kMinimumCalls);
    ticks.push_back(static_cast<double>(CyclesPerCall(m.totalCycles, kMinimumCalls)));
  }
  const double seconds = SecondsSince(start);
  const double ticksPerSecond = static_cast<double>(SerialisedTimestamp() - ticksBefore) / seconds;
  return CallsChoiceFor(std::max(Median(ticks), 0.0) / ticksPerSecond);
}

RunRecord StartRunRecord(bool peers, const VectorExtensions& extensions) {
  RunRecord record;
  for (size_t i = 0; i < kContestantCount; ++i) {
    RoutineRecord r;
    r.routine = kContestants[i].routine;
    r.label = kContestants[i].timingLabel;
    r.contestant = true;
    // Every contestant scans the sample with 16-byte loads, block by block.
    r.makesCeilingLoads = true;
    r.codeSize = kContestants[i].codeSize;
    r.unit = "lines";
    record.contestants.push_back(r);
  }
  for (size_t i = 0; peers && i < kPeerCount; ++i) {
    RoutineRecord r;
    r.routine = kPeers[i].routine;
    r.label = kPeers[i].timingLabel;
    r.loadCeiling = kPeers[i].role == PeerRole::kLoadCeiling;
    r.computeCeiling = kPeers[i].role == PeerRole::kComputeCeiling;
    // AluCeilingSse2 repeats contestant 1's block body: it bounds that routine alone.
    if (r.computeCeiling) r.ceilingOf = kContestants[0].routine;
    r.makesCeilingLoads = r.loadCeiling;
    r.memchr = kPeers[i].count == MemchrLf;
    r.vectorBits = kPeers[i].needs == PeerNeeds::kAvx512Bw ? 512
                   : kPeers[i].needs == PeerNeeds::kAvx2   ? 256
                                                           : 0;
    r.unit = kPeers[i].unit;
    // Decided once for the whole run: every section takes the peers whose `skipped` is empty.
    if (!PeerRunsHere(kPeers[i], extensions)) {
      r.skipped =
          std::string("this processor or system does not enable ") + PeerNeedsName(kPeers[i].needs);
    }
    record.peers.push_back(r);
  }
  return record;
}

std::vector<RecordRoutine> RoutinesThatRun(const RunRecord& record) {
  // Each at the placement the record drew for it, or at its own.
  const auto placed = [&](uint32_t index, const char* name) {
    const std::optional<PlacementRecord>& p = record.Routine(index).placement;
    RoundRoutine r = PlacedRoutine(index, p ? p->index : 0);
    r.name = name;
    return r;
  };
  std::vector<RecordRoutine> routines;
  for (uint32_t i = 0; i < kContestantCount; ++i) {
    routines.push_back({placed(i, kContestants[i].routine), i, false});
  }
  for (uint32_t i = 0; i < record.peers.size(); ++i) {
    if (!record.peers[i].RunsHere()) continue;
    const uint32_t index = static_cast<uint32_t>(kContestantCount) + i;
    routines.push_back({placed(index, kPeers[i].routine), index,
                        kPeers[i].role == PeerRole::kCounter});  // the ceilings keep their calls
  }
  return routines;
}

std::optional<uint32_t> UnseenExpectedCount(const RunRecord& record, const RecordRoutine& r,
                                            const uint8_t* buffer, uint32_t size) {
  if (record.Routine(r.recordIndex).computeCeiling) return std::nullopt;
  return MeasureRoutine(r.call, buffer, size, 1).lastCount;
}

namespace {

// The figures of result in record: each designed measurement through AddMeasurement, each unseen
// one (those from `designed` on in routines) into its routine's unseen record, and every round's
// order and calibration.
void KeepRounds(RunRecord& record, const std::vector<RecordRoutine>& run,
                const std::vector<RoundRoutine>& routines, size_t designed,
                const RoundsResult& result) {
  for (size_t k = 0; k < routines.size(); ++k) {
    RoutineRecord& routine = record.Routine(run[k % designed].recordIndex);
    for (size_t round = 0; round < result.byRoutine[k].size(); ++round) {
      const Measurement& m = result.byRoutine[k][round];
      if (k >= designed) {
        const int64_t cycles = CyclesPerCall(m.totalCycles, routines[k].calls);
        routine.unseen.cyclesPerCall.push_back(cycles);
        routine.unseen.kilocycles.push_back(Kilocycles(cycles));
        routine.unseen.migrated.push_back(m.migrated);
        routine.unseen.learning.push_back(result.learning[k][round]);
        routine.unseen.count = m.lastCount;
        continue;
      }
      AddMeasurement(routine, m, routines[k].calls);
      routine.learning.push_back(result.learning[k][round]);
    }
    if (k >= designed) routine.unseen.wrongCounts = result.wrongCounts[k];
  }
  for (size_t round = 0; round < result.orders.size(); ++round) {
    RoundRecord r;
    // The rounds' orders list the designed measurements; the unseen ones fall between them.
    for (const uint32_t k : result.orders[round]) {
      if (k < designed) r.order.push_back(run[k].recordIndex);
    }
    r.coreClockPerTsc = result.calibrations[round];
    record.rounds.push_back(r);
  }
}

}  // namespace

void RecordCaches(RunRecord& record) {
  record.caches.clear();
  for (const CacheLevel& c : ReadCacheLevels()) {
    record.caches.push_back({c.level, c.type == CacheType::kData ? "data" : "unified", c.bytes,
                             c.lineBytes, c.sharedBy});
  }
}

void MeasureInRounds(RunRecord& record, uint32_t rounds, const RoundsObserver& observer,
                     bool unseen, uint32_t reach) {
  RecordCaches(record);
  // Every routine's copy and the sample's place in its page are this process's draw, unless the
  // caller drew them already.
  if (!record.sampleAddressMod4096) DrawPlacements(record, PlacementSeed());
  std::vector<RecordRoutine> run = RoutinesThatRun(record);
  std::vector<RoundRoutine> routines;
  for (RecordRoutine& r : run) {
    // Past the designed buffer every routine's calls follow the budget, the contestants' and the
    // ceilings' too: the designed 2000 calls of a 50 MB sample hold one measurement for most of a
    // minute, and a figure per call is the mean of its calls, however many they are.
    if (r.budgeted || SampleSize > kSampleCapacity) {
      const CallsChoice choice = ChooseCalls(r.call, SampleBuffer, SampleSize);
      r.call.calls = choice.calls;
      record.Routine(r.recordIndex).otherCalls = choice.otherCalls;
    }
    routines.push_back(r.call);
  }

  // The unseen measurements follow the designed ones in the list, so that the rounds interleave
  // both; each counts on the sample's own size, and is checked against the routine's count of the
  // sample itself, taken once here.
  const size_t designed = routines.size();
  std::unique_ptr<UnseenTexts> texts;
  if (unseen) {
    // Decided once for the run: a sample that is its own ring is counted as it lies.
    const bool ownOrder =
        IsOwnRing(CountLineEnds(SampleBuffer, SampleSize, Readings::kNone).blocks, reach);
    texts = std::make_unique<UnseenTexts>(SampleBuffer, SampleSize, 0x5EED1E55u, ownOrder);
    record.unseenTexts = texts->OwnOrder() ? kUnseenOwnOrderMethod : kUnseenTextsMethod;
    for (size_t k = 0; k < designed; ++k) {
      RoundRoutine r = routines[k];
      r.unseen = texts.get();
      r.expectedCount = UnseenExpectedCount(record, run[k], SampleBuffer, SampleSize);
      routines.push_back(r);
    }
  }
  const RoundsResult result = RunRounds(routines, SampleBuffer, SampleSize, rounds, observer);
  record.repeat = rounds;
  KeepRounds(record, run, routines, designed, result);
}
