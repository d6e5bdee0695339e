// Everything one run measured, kept as it is printed so that --json and --svg can write it out
// after the report: the processor, the sample, and one record per contestant and per peer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RoutineRecord {
  std::string routine;       // the routine's name
  std::string label;         // its timing label
  bool contestant = false;   // false for a peer
  bool loadCeiling = false;  // the peer every row is compared with
  uint32_t codeSize = 0;     // contestants only
  // The counts on the built-in texts A and B; none when the routine is not run on that text.
  std::optional<uint32_t> textA, textB;
  std::string unit;     // what the counts count: "lines", or "loads" for the load ceiling
  std::string skipped;  // why a peer was not run on this processor; empty when it ran
  // The timing, once per repeat; empty when nothing was timed.
  uint32_t count = 0;  // what the last call of the last repeat returned
  std::vector<int64_t> cyclesPerCall;
  std::vector<int32_t> kilocycles;
};

struct RunRecord {
  std::string cpuLine;  // the report's first line
  uint32_t sseLevel = 0;
  std::string samplePath;      // the file asked for (the default path when none was named)
  bool builtinSample = false;  // that default file was missing and the built-in sample was timed
  uint32_t sampleSize = 0;
  std::string sampleError;  // why the sample could not be used; empty when it was timed
  uint32_t repeat = 1;
  bool peers = false;
  std::vector<RoutineRecord> routines;  // the contestants in list order, then the peers
};

// A record with one routine per contestant and, when peers is set, one per peer: names, labels,
// code sizes and units filled in, nothing measured yet.
RunRecord StartRunRecord(bool peers);
