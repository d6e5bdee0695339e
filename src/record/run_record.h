// Everything one run measured, kept as it is printed so that the output files can write it out
// after the report: the processor, the sample, one record per contestant and per peer, and the
// rounds they were measured in. measure/ and the timed section fill it; results/, report/ and
// export/ only read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/sweep_record.h"

// The report's unit, a kilocycle: 1024 time-stamp ticks per call (Kilocycles in the timed section).
constexpr double kTicksPerKilocycle = 1024;

// How the cost of one measurement's calls falls as the processor learns the text: the median
// ticks per call of spans of its calls, each call timed on its own (calls numbered from 1). A span
// is none when the measurement has fewer calls than it needs.
struct LearningCurve {
  std::optional<int64_t> first;           // call 1
  std::optional<int64_t> calls2to10;      // calls 2 to 10
  std::optional<int64_t> calls10to50;     // calls 10 to 50
  std::optional<int64_t> calls500to1000;  // calls 500 to 1000
  std::optional<int64_t> last1000;        // the last 1000 calls, with 2000 calls or more
};

// --unseen: the same routine measured with every call on a text it has not counted before, one
// entry per round; empty without --unseen.
struct UnseenRecord {
  std::vector<int64_t> cyclesPerCall;  // the mean ticks of the calls of each measurement
  std::vector<int32_t> kilocycles;
  std::vector<bool> migrated;
  std::vector<LearningCurve> learning;
  uint32_t count = 0;        // what the last call returned
  uint32_t wrongCounts = 0;  // calls whose count differed from the count of the sample itself
};

// What tells one sample text from another of the same size: a hash of its bytes and its line ends.
struct SampleFacts {
  uint64_t fnv1a64 = 0;    // FNV-1a, 64-bit, of every byte of the sample
  uint32_t crLfPairs = 0;  // CR LF pairs, what contestants 2 to 4 count
  uint32_t lfBytes = 0;    // LF bytes, what contestant 1 counts
};

// Where a process ran a routine from: which of its placements (0 is the designed one) and the
// offset of its first instruction in its page.
struct PlacementRecord {
  uint32_t index = 0;
  uint32_t addressMod4096 = 0;
};

struct RoutineRecord {
  std::string routine;       // the routine's name
  std::string label;         // its timing label
  bool contestant = false;   // false for a peer
  bool loadCeiling = false;  // the peer every row is compared with
  // The peer that repeats a contestant's own instructions on data in L1: its compute bound.
  bool computeCeiling = false;
  // The compute ceiling's: the routine whose instructions it repeats, whose bound it is; else
  // empty.
  std::string ceilingOf;
  // It loads every 16-byte block of the sample as the load ceiling does (and does more), so a
  // multiple below the ceiling can only come from noise.
  bool makesCeilingLoads = false;
  // What the summary sets the fastest contestant against: the C library's memchr, and the peers
  // with vector code of their own, by its width (256 for AVX2, 512 for AVX-512BW; 0 for others).
  bool memchr = false;
  uint32_t vectorBits = 0;
  uint32_t codeSize = 0;  // contestants only
  // The counts on the built-in texts A and B; none when the routine is not run on that text.
  std::optional<uint32_t> textA, textB;
  std::string unit;     // what the counts count: "lines", or "loads" for the load ceiling
  std::string skipped;  // why a peer was not run on this processor; empty when it ran
  // The timing, one entry per measurement (per round when rounds are on); empty when nothing was
  // timed.
  uint32_t count = 0;                // what the last call of the last measurement returned
  uint32_t callsPerMeasurement = 0;  // calls in each of its measurements
  // A slow peer near the edge of a step of its time budget: the calls another run's probe may
  // choose instead, so that two runs can differ; 0 when any run chooses the same.
  uint32_t otherCalls = 0;
  std::vector<int64_t> cyclesPerCall;
  std::vector<int32_t> kilocycles;
  std::vector<bool> migrated;  // per measurement: the thread changed processors during it
  // Per measurement in rounds, from every call timed on its own; empty without rounds.
  std::vector<LearningCurve> learning;
  UnseenRecord unseen;
  // The placement drawn for it; none where the run kept the designed one (no options).
  std::optional<PlacementRecord> placement;

  // Whether the routine runs on this processor: every section measures only those.
  bool RunsHere() const { return skipped.empty(); }
};

// One round: every routine that runs here measured once, in this order (indices into the run's
// routines: the contestants first, then the peers).
struct RoundRecord {
  std::vector<uint32_t> order;
  std::optional<double> coreClockPerTsc;  // the calibration at the round's start; none if refused
};

// Whether the timed section ran pinned to one processor, and where.
struct PinningRecord {
  bool pinned = false;
  int32_t processor = -1;  // the processor pinned to (or run on, when not pinned); -1 unknown
  std::string refusal;     // why the run went on unpinned; empty when pinned
};

// One fresh process of a run measured in processes (--processes, --against): which build ran it,
// how it ended, and what its own record held. The routines, rounds and calibrations are the
// process's, as it wrote them; a process whose record was not kept has only its number, build
// and failure.
struct ProcessRecord {
  uint32_t number = 0;      // 1-based, in the order the processes ran
  bool otherBuild = false;  // a process of the --against build
  std::string failure;      // why its record was not kept; empty when kept
  std::string version, commit, compiler, counterFlags;  // the build's, as its record says
  uint32_t sampleSize = 0;
  uint32_t cutTo = 0;  // the --size it was given (the in-level size of a comparison); else 0
  std::vector<RoutineRecord> routines;  // contestants, then peers
  std::vector<RoundRecord> rounds;      // the orders index routines
  PinningRecord pinning;
  std::optional<double> coreClockPerTsc, calibrationBefore, calibrationAfter;
  std::optional<double> tscTicksPerSecond;       // its counter's rate; none from a build without it
  std::optional<uint32_t> sampleAddressMod4096;  // where its sample started; none: not placed
  std::string unseenTexts;  // --unseen: how its unseen texts were made; empty without them

  bool Kept() const { return failure.empty(); }
};

// How --unseen made its texts, as RunRecord::unseenTexts and the JSON say it: a sample of fewer
// blocks with a line end than the predictor's reach (kPredictorReach, measure/unseen_texts.h) in
// a new order of its lines before every call; a larger one in its own order on every call.
constexpr const char* kUnseenTextsMethod =
    "the sample's lines (each up to and including its LF byte) in a new random order before "
    "every call, written over the sample in place";
constexpr const char* kUnseenOwnOrderMethod =
    "the sample itself in its own order on every call, never rewritten: it has 1048576 or more "
    "32-byte blocks with a line end, more than the branch predictor learns between two counts "
    "of the same place";
// The words the report's legend and the Markdown give a method: which of the two it is.
inline const char* UnseenTextsInBrief(const std::string& method) {
  return method == kUnseenOwnOrderMethod
             ? "the sample itself in its own order, too long for the predictor to learn"
             : "the sample's lines in a new order";
}

// The SAMPLE that names standard input, read to its end, as the sample.
constexpr const char* kStandardInputSample = "-";
// The largest sample with any option (the run without options keeps its designed buffer): the
// routines take a 32-bit length and the report prints sizes and counts as signed 32-bit numbers
// (2 GiB), and --unseen keeps two copies more of the sample, so 1 GiB natively; a 32-bit process
// has 2 GiB of address space, split by its libraries, in which the buffer must come in one piece
// beside those copies, so 256 MiB there (the sweep's largest text too).
constexpr uint32_t kLargestSample = sizeof(void*) == 4 ? uint32_t{256} << 20 : uint32_t{1} << 30;

struct RunRecord {
  std::string cpuLine;  // the report's first line
  uint32_t sseLevel = 0;
  std::string samplePath;      // the file asked for (the default path when none was named), or "-"
  bool builtinSample = false;  // that default file was missing and the built-in sample was timed
  uint32_t sampleSize = 0;     // the bytes timed: with --size, the sample cut to whole lines
  uint32_t cutTo = 0;          // --size BYTES; 0 when the whole sample was timed
  std::string sampleError;     // why the sample could not be used; empty when it was timed
  std::optional<SampleFacts> sampleFacts;  // of the loaded sample; none when none was loaded
  // The sample's start in its page, when the run drew a placement for it (measure/placements.h).
  std::optional<uint32_t> sampleAddressMod4096;
  std::string sampleNote;  // a warning about the sample the report does not print; empty if none
  uint32_t repeat = 1;     // measurements per routine: the number of rounds when rounds are on
  uint32_t callsPerMeasurement = 0;        // the designed call count of one measurement
  std::vector<RoutineRecord> contestants;  // in list order
  std::vector<RoutineRecord> peers;        // in list order; empty unless the peers were asked for
  std::vector<RoundRecord> rounds;         // empty when the run measured without rounds
  // Core cycles per time-stamp tick, the median of the run's calibrations; none when the core
  // clock was not calibrated.
  std::optional<double> coreClockPerTsc;
  // Time-stamp ticks per second, measured against the system's monotonic clock over the timed
  // section (or the sweep); none when it was not measured (the span too short, a clock stood
  // still).
  std::optional<double> tscTicksPerSecond;
  // The calibrations just before and just after the timed section (the rounds' own are in rounds).
  std::optional<double> calibrationBefore, calibrationAfter;
  bool hypervisorBit = false;  // CPUID leaf 1 ECX bit 31
  PinningRecord pinning;
  std::optional<SweepRecord> sweep;  // --sweep: the sweep in place of the timed sample
  // With rounds: the processor's data and unified cache levels, for the note on a sample whose
  // size lies at a level's edge; empty otherwise.
  std::vector<CacheRecord> caches;
  // --unseen: how the texts that no call has counted before were made; empty without it.
  std::string unseenTexts;
  // Measured in fresh processes: every process started, of both builds, in the order they ran.
  // The routines and rounds above are then this build's kept processes one after another.
  std::vector<ProcessRecord> processes;
  // A sample at a cache level's edge measured in processes: every process also run on the
  // sample's first inLevelCutTo bytes (--size, whole lines), inside the level below, in the
  // order they ran among the others; 0 and empty otherwise.
  uint32_t inLevelCutTo = 0;
  std::vector<ProcessRecord> inLevelProcesses;

  bool HasPeers() const { return !peers.empty(); }
  // The routine at index i of a round's order: the contestants, then the peers.
  const RoutineRecord& Routine(uint32_t i) const {
    return i < contestants.size() ? contestants[i] : peers[i - contestants.size()];
  }
  RoutineRecord& Routine(uint32_t i) {
    return i < contestants.size() ? contestants[i] : peers[i - contestants.size()];
  }
  // Every routine in that order, as the outputs list them.
  std::vector<const RoutineRecord*> Routines() const {
    std::vector<const RoutineRecord*> all;
    for (const RoutineRecord& r : contestants) all.push_back(&r);
    for (const RoutineRecord& r : peers) all.push_back(&r);
    return all;
  }
};
