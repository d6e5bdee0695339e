// Interleaved rounds over the contestants and peers, with the designed measurement of the timed
// section as the unit of work, the core clock calibrated per round and the slow peers' time
// budget.
#include "measure/rounds.h"

#include <chrono>
#include <cmath>

#include "counters/counters.h"
#include "harness/sample.h"
#include "measure/calibration.h"
#include "peers/peers.h"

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

RoundsResult RunRounds(std::span<const RoundRoutine> routines, const uint8_t* buffer, uint32_t size,
                       uint32_t rounds, const RoundsObserver& observer) {
  const uint32_t n = static_cast<uint32_t>(routines.size());
  RoundsResult result;
  result.byRoutine.assign(n, std::vector<Measurement>(rounds));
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
      const Clock::time_point before = Clock::now();
      result.byRoutine[i][round] = MeasureRoutine(r, buffer, size, r.calls);
      lastSeconds[i] = SecondsSince(before);
    }
  }
  return result;
}

uint32_t CallsWithinBudget(double secondsPerCall) {
  if (!(secondsPerCall * kCallsPerMeasurement > kBudgetSeconds)) return kCallsPerMeasurement;
  const double calls = std::ceil(kBudgetSeconds / secondsPerCall);
  return calls < kMinimumCalls ? kMinimumCalls : static_cast<uint32_t>(calls);
}

uint32_t ChooseCalls(const RoundRoutine& routine, const uint8_t* buffer, uint32_t size) {
  const Clock::time_point start = Clock::now();
  MeasureRoutine(routine, buffer, size, kMinimumCalls);
  return CallsWithinBudget(SecondsSince(start) / kMinimumCalls);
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
    r.makesCeilingLoads = r.loadCeiling;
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
  std::vector<RecordRoutine> routines;
  for (size_t i = 0; i < kContestantCount; ++i) {
    routines.push_back({{.count = kContestants[i].count,
                         .countSample = kContestants[i].countSample,
                         .name = kContestants[i].routine},
                        static_cast<uint32_t>(i),
                        false});
  }
  for (size_t i = 0; i < record.peers.size(); ++i) {
    if (!record.peers[i].RunsHere()) continue;
    routines.push_back(
        {{.count = kPeers[i].count, .countSample = nullptr, .name = kPeers[i].routine},
         static_cast<uint32_t>(kContestantCount + i),
         kPeers[i].role == PeerRole::kCounter});  // the ceilings keep the designed calls
  }
  return routines;
}

void MeasureInRounds(RunRecord& record, uint32_t rounds, const RoundsObserver& observer) {
  std::vector<RecordRoutine> run = RoutinesThatRun(record);
  std::vector<RoundRoutine> routines;
  for (RecordRoutine& r : run) {
    if (r.budgeted) r.call.calls = ChooseCalls(r.call, SampleBuffer, SampleSize);
    routines.push_back(r.call);
  }

  const RoundsResult result = RunRounds(routines, SampleBuffer, SampleSize, rounds, observer);
  record.repeat = rounds;
  for (size_t k = 0; k < routines.size(); ++k) {
    for (const Measurement& m : result.byRoutine[k]) {
      AddMeasurement(record.Routine(run[k].recordIndex), m, routines[k].calls);
    }
  }
  for (size_t round = 0; round < result.orders.size(); ++round) {
    RoundRecord r;
    for (const uint32_t k : result.orders[round]) r.order.push_back(run[k].recordIndex);
    r.coreClockPerTsc = result.calibrations[round];
    record.rounds.push_back(r);
  }
}
