// The records that tests of runs in processes build by hand: a routine's names, role and rounds,
// as a child's record hands them back, and the run of a contestant and the load ceiling that
// merges given processes as the processes mode does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/run_record.h"

// A routine of 7 lines (or loads, for the ceiling) at 2000 calls per measurement, with one round
// per value of cycles, none of them migrated.
inline RoutineRecord Routine(const char* name, bool contestant, bool ceiling,
                             const std::vector<int64_t>& cycles) {
  RoutineRecord r;
  r.routine = name;
  r.label = std::string(name) + ":";
  r.contestant = contestant;
  r.loadCeiling = ceiling;
  r.unit = ceiling ? "loads" : "lines";
  r.count = 7;
  r.callsPerMeasurement = 2000;
  r.cyclesPerCall = cycles;
  for (const int64_t c : cycles) r.kilocycles.push_back(static_cast<int32_t>(c >> 10));
  r.migrated.assign(cycles.size(), false);
  return r;
}

// A run of the contestant "first" and the load ceiling "ceiling" on a 4096-byte sample, 3 rounds
// a process, holding processes: this build's kept ones merged into its routines and rounds (their
// unseen measurements too), as the processes mode merges them; the other build's only listed.
inline RunRecord RunOf(const std::vector<ProcessRecord>& processes) {
  RunRecord record;
  record.sampleSize = 4096;
  record.repeat = 3;
  record.callsPerMeasurement = 2000;
  record.contestants = {Routine("first", true, false, {})};
  record.peers = {Routine("ceiling", false, true, {})};
  record.processes = processes;
  const auto append = [](auto& to, const auto& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  for (const ProcessRecord& p : processes) {
    if (!p.Kept() || p.otherBuild) continue;
    for (size_t i = 0; i < p.routines.size(); ++i) {
      RoutineRecord& to = record.Routine(static_cast<uint32_t>(i));
      const RoutineRecord& from = p.routines[i];
      append(to.cyclesPerCall, from.cyclesPerCall);
      append(to.kilocycles, from.kilocycles);
      append(to.migrated, from.migrated);
      append(to.unseen.cyclesPerCall, from.unseen.cyclesPerCall);
      append(to.unseen.kilocycles, from.unseen.kilocycles);
      append(to.unseen.migrated, from.unseen.migrated);
      to.unseen.count = from.unseen.count;
    }
    append(record.rounds, p.rounds);
  }
  return record;
}
