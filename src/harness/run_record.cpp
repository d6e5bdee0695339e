// The run record's routines, named and labelled from the contestant and peer lists before anything
// is measured.
#include "harness/run_record.h"

#include "harness/contestants.h"
#include "peers/peers.h"

RunRecord StartRunRecord(bool peers) {
  RunRecord record;
  record.peers = peers;
  for (size_t i = 0; i < kContestantCount; ++i) {
    RoutineRecord r;
    r.routine = kContestants[i].routine;
    r.label = kContestants[i].timingLabel;
    r.contestant = true;
    r.loadCeiling = false;
    r.codeSize = kContestants[i].codeSize;
    r.unit = "lines";
    record.routines.push_back(r);
  }
  for (size_t i = 0; peers && i < kPeerCount; ++i) {
    RoutineRecord r;
    r.routine = kPeers[i].routine;
    r.label = kPeers[i].timingLabel;
    r.contestant = false;
    r.loadCeiling = kPeers[i].loadCeiling;
    r.codeSize = 0;
    r.unit = kPeers[i].unit;
    record.routines.push_back(r);
  }
  return record;
}
