// --compare OLD.json: what changed since a saved run, each change with a distribution-free 95%
// interval from the two runs' rounds. The saved run is read by record/saved_run_reader.h and the
// table printed by report/comparison_table.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "record/saved_run.h"
#include "results/verdict.h"
#include "stats/statistics.h"

// A 64-bit hash as the JSON and the messages write it: 16 lower-case hex digits (a JSON number
// would lose bits in most readers).
std::string HashHex(uint64_t hash);

// This run in the same shape, with this build's facts.
SavedRun SavedRunOf(const RunRecord& record);
// The --against build's processes of this run in the same shape, with that build's facts.
SavedRun SavedRunOfOtherBuild(const RunRecord& record);

// Why a saved run cannot be compared with a sample of `size` bytes with these facts (null when
// they are not known): another size, or, when both sides have them, another hash or other line
// ends; empty when it can.
std::string SampleMismatch(const SavedRun& saved, uint64_t size, const SampleFacts* facts);

// How the two sides were measured, which decides what their intervals can carry.
enum class ComparisonBasis {
  kRounds,       // rounds of a process or two a side: an interval, but no verdict, since rounds
                 // of one process do not show the state a process carries
  kProcesses,    // --against: fresh processes of the two builds in alternation, seconds apart
  kInvocations,  // --compare: processes of two invocations, read against the controls' movement
  kPairs,        // --against: paired rounds of two live builds, the interval between pairs
};

// The fewest controls (peers present in both runs, on their multiples of the ceiling) that
// --compare reads the machine's movement from: with fewer, their spread is a guess.
constexpr size_t kMinControls = 3;

struct ComparisonRow {
  std::string name;
  bool multiples;        // the figure compared: multiples of the ceiling, else kilocycles per call
  bool control = false;  // kInvocations: a peer the machine's movement is read from
  // Each side's figure: the median of its rounds, or between processes the median of its process
  // medians, the figure the report's row gives. With --against (processes or pairs) changed is
  // base times the change instead (ChangedFromBase), so that one build has one figure and the two
  // figures give the change.
  double base, changed;
  // The change from base to changed and its 95% interval: between processes the ratio of the
  // geometric means (Welch's t); across invocations that ratio over the controls' geometric-mean
  // change, the interval widened by their spread. None with too few rounds on a side.
  std::optional<ShiftEstimate> shift;
  Verdict verdict = Verdict::kCantTell;
  // can't tell from processes or pairs: about this many more a side would decide it.
  std::optional<unsigned> moreToDecide;
};

struct Comparison {
  std::string path;  // the other file, as named: the saved run, or the other build
  // The two sides as the sentences name them: for --compare, base the saved file and changed
  // "this build"; for --against, base "this build" and changed the other build's path.
  std::string baseName, changedName;
  std::string baseVersion, changedVersion;  // version and commit
  bool compilerDiffers = false, counterFlagsDiffer = false;
  bool sampleHashChecked =
      false;  // the saved run held its sample's hash; else only the size was checked
  std::string baseCompiler, baseCounterFlags, changedCompiler, changedCounterFlags;
  std::vector<ComparisonRow> rows;  // the routines timed in both runs, in this run's order
  // The kept processes (or pairs) of each side. With kVerdictProcesses or more on both, the rows
  // compare the process medians; with fewer they compare rounds and give no verdict.
  uint32_t baseProcesses = 1, changedProcesses = 1;
  ComparisonBasis basis = ComparisonBasis::kRounds;
  double thresholdPercent = kEquivalencePercent;  // the equivalence threshold of the verdicts
  // kInvocations: the controls' geometric-mean change in percent, and how many there were; none
  // without enough controls (every verdict is then can't tell).
  std::optional<double> machinePercent;
  size_t controls = 0;
  bool against = false;  // --against: base is this build, changed the other, measured at once
  // --unseen: the same comparison of the figures on a text counted once, made as this one is
  // from the two sides' unseen measurements (CompareUnseenRuns, CompareUnseenAgainst); null
  // without --unseen. When the other side has no unseen figures it has no rows, and
  // cannotCompare says why.
  std::shared_ptr<const Comparison> unseen;
  std::string cannotCompare;
  uint32_t sampleBytes = 0;  // the bytes both sides timed
  uint32_t cutTo = 0;        // the in-level comparison's: the --size its sample was cut with
  // The whole sample's comparison at a cache edge: the note said before the tables; else empty.
  std::string cacheEdgeNote;
};

// A comparison on each size, in the order printed and written: at a cache edge, the one inside
// the level below first, then the whole sample's; else the whole sample's alone.
using Comparisons = std::vector<Comparison>;

// How one size is compared: record holds that size's processes (for the cut, a record of its own
// made of record.inLevelProcesses, this build's kept ones merged into its routines), inLevel
// telling which size it is.
using CompareOneSize = std::function<Comparison(const RunRecord& record, bool inLevel)>;

// Two builds measured at once, at each size record holds: at a cache edge (record.inLevelCutTo
// set) compare's comparison of the cut size ahead of the whole sample's, which carries the note;
// else the whole sample's alone. Each comparison's sampleBytes (and the cut's cutTo) are set.
Comparisons CompareBySize(const RunRecord& record, const CompareOneSize& compare);

// --against in processes: CompareBySize with CompareAgainst at each size.
Comparisons CompareAgainstBySize(const std::string& path, const RunRecord& record);
// --compare: the same with the saved run's cut figures, or a comparison that says why that size
// cannot be compared.
Comparisons CompareRunsBySize(const std::string& path, const SavedRun& old, const RunRecord& now);

// Each routine timed in both runs, old the base and now the changed side. With kVerdictProcesses
// kept processes or more on each side, on its process medians with Welch's interval between
// processes, read against the controls (old and now are two invocations: the machine's state
// differs, and a routine whose code did not change moves with it); else on its rounds (the
// Hodges-Lehmann shift and its interval) with no verdict. Compared on its multiples of the
// ceiling when both runs have them, else on its cycles per call; the load ceiling itself always
// on its cycles.
Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now);

// --against OTHER: the other build's processes of record (changed) against this build's (base),
// measured in alternation, so that they share the machine's state: no controls needed.
Comparison CompareAgainst(const std::string& path, const RunRecord& record);

// Sets row's verdict from its shift and, when it can't be told, the units a side that would
// decide it (units: the fewer side's processes or pairs; 0 for none to suggest). For the paired
// mode, which fills rows of its own.
void DecideRow(ComparisonRow& row, unsigned units, double thresholdPercent = kEquivalencePercent);

// With --against, where both builds were measured at once and the change is the estimate of
// record: changed = base x (1 + change), so that a reader can check the change against the two
// figures. The other build's own median is the noisier figure (in pairs, each of its rounds has
// one of this build's beside it; the change is read from those couples). Without a change the
// other build's own figure stays.
void ChangedFromBase(ComparisonRow& row);

// What the base and changed figures of c are, as the console's line under the table, the
// Markdown and the chart say it.
std::string FiguresText(const Comparison& c);

// What the interval column holds for a row without one: "too few rounds", or of pairs "too few
// pairs".
const char* NoIntervalText(const Comparison& comparison);

// The row's sentence with its verdict: "getlines: slower: getlines in OTHER is 6.1% slower than
// in this build (95% 3.0 to 9.3%)", and after a can't tell what would decide it. The same text
// on the console and in the JSON, CSV and Markdown.
std::string RowSentence(const Comparison& comparison, const ComparisonRow& row);

// --- the figures on a text counted once (--unseen)

// run as its unseen measurements saw it: its unseen routines in place of its routines.
SavedRun UnseenView(const SavedRun& run);

// --compare with --unseen: the unseen views of old and now compared as CompareRuns compares the
// runs; without rows, cannotCompare saying why, when old has no unseen figures.
Comparison CompareUnseenRuns(const std::string& path, const SavedRun& old, const SavedRun& now);

// --against with --unseen: the two builds' unseen measurements (UnseenRun) compared as
// CompareAgainst compares their learned ones; without rows, cannotCompare saying why, when the
// other build's processes wrote none or made their unseen texts otherwise (unseenTexts).
Comparison CompareUnseenAgainst(const std::string& path, const RunRecord& record);
