// Interleaved rounds over the contestants and peers, with the designed measurement of the timed
// section as the unit of work.
#include "measure/rounds.h"

#include "counters/counters.h"
#include "cpu/cpu.h"
#include "harness/sample.h"
#include "peers/peers.h"

std::vector<uint32_t> RoundOrder(uint32_t round, uint32_t n) {
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = (i + round) % n;
  return order;
}

RoundsResult RunRounds(std::span<const RoundRoutine> routines, const uint8_t* buffer, uint32_t size,
                       uint32_t rounds) {
  const uint32_t n = static_cast<uint32_t>(routines.size());
  RoundsResult result;
  result.byRoutine.assign(n, std::vector<Measurement>(rounds));
  for (uint32_t round = 0; round < rounds; ++round) {
    result.orders.push_back(RoundOrder(round, n));
    for (const uint32_t i : result.orders.back()) {
      const RoundRoutine& r = routines[i];
      result.byRoutine[i][round] =
          r.count != nullptr ? Measure(r.count, buffer, size) : Measure(r.countSample, buffer);
    }
  }
  return result;
}

RunRecord StartRunRecord(bool peers) {
  RunRecord record;
  for (size_t i = 0; i < kContestantCount; ++i) {
    RoutineRecord r;
    r.routine = kContestants[i].routine;
    r.label = kContestants[i].timingLabel;
    r.contestant = true;
    r.codeSize = kContestants[i].codeSize;
    r.unit = "lines";
    record.contestants.push_back(r);
  }
  for (size_t i = 0; peers && i < kPeerCount; ++i) {
    RoutineRecord r;
    r.routine = kPeers[i].routine;
    r.label = kPeers[i].timingLabel;
    r.loadCeiling = kPeers[i].loadCeiling;
    r.unit = kPeers[i].unit;
    record.peers.push_back(r);
  }
  return record;
}

void MeasureInRounds(RunRecord& record, uint32_t rounds) {
  // The routines that run here, and where each one's figures go.
  std::vector<RoundRoutine> routines;
  std::vector<uint32_t> recordIndex;  // into the record's contestants, then peers
  for (size_t i = 0; i < kContestantCount; ++i) {
    routines.push_back({kContestants[i].count, kContestants[i].countSample});
    recordIndex.push_back(static_cast<uint32_t>(i));
  }
  const VectorExtensions extensions = ReadVectorExtensions();
  for (size_t i = 0; i < record.peers.size(); ++i) {
    if (!PeerRunsHere(kPeers[i], extensions)) {
      record.peers[i].skipped =
          std::string("this processor or system does not enable ") + PeerNeedsName(kPeers[i].needs);
      continue;
    }
    routines.push_back({kPeers[i].count, nullptr});
    recordIndex.push_back(static_cast<uint32_t>(kContestantCount + i));
  }

  const RoundsResult result = RunRounds(routines, SampleBuffer, SampleSize, rounds);
  record.repeat = rounds;
  for (size_t k = 0; k < routines.size(); ++k) {
    const uint32_t at = recordIndex[k];
    RoutineRecord& routine = at < record.contestants.size()
                                 ? record.contestants[at]
                                 : record.peers[at - record.contestants.size()];
    routine.callsPerMeasurement = kCallsPerMeasurement;
    for (const Measurement& m : result.byRoutine[k]) {
      const int64_t cycles = CyclesPerCall(m.totalCycles);
      routine.cyclesPerCall.push_back(cycles);
      routine.kilocycles.push_back(Kilocycles(cycles));
      routine.count = m.lastCount;
    }
  }
  for (const std::vector<uint32_t>& order : result.orders) {
    RoundRecord round;
    for (const uint32_t k : order) round.order.push_back(recordIndex[k]);
    record.rounds.push_back(round);
  }
}
