// The parent's side of paired rounds: starting a pair's two servers from fresh copies, asking
// them for rounds in turn, telling a child that fails from one that answers, and the budget loop
// over pairs.
#include "measure/paired.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cli/options.h"
#include "measure/round_protocol.h"
#include "measure/rounds.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "results/verdict.h"
#include "stats/paired_rounds.h"
#include "stats/statistics.h"

namespace {

double SecondsSince(int64_t startNanoseconds) {
  return static_cast<double>(platform::MonotonicNanoseconds() - startNanoseconds) / 1e9;
}

// One child of a pair: how it went (its ProcessRecord), its pipes, and the figures it answered.
struct Server {
  ProcessRecord process;
  platform::LiveChild child;
  // The fresh copy of its program and its standard error, removed when the pair is done (or by an
  // interrupt, which ends the child too).
  std::unique_ptr<platform::TemporaryFile> copy, error;
  std::string errorPath;
  std::vector<ServedRoutine> routines;
  std::vector<std::vector<RoutineFigure>> rounds;  // [round][routine of the hello]
  bool Ok() const { return process.failure.empty(); }
};

// Ends a child that failed and names how: what went wrong, how it ended when it ended of itself
// (ended), and what it said last.
void Fail(Server& s, const std::string& what, bool ended = false) {
  if (!s.Ok()) return;
  const platform::ChildEnd end = platform::EndLiveChild(s.child, 1000);
  s.process.failure = what;
  if (ended && end.kind == platform::ChildEndKind::kKilled)
    s.process.failure += " (it was " + end.reason + ")";
  if (ended && end.kind == platform::ChildEndKind::kExited)
    s.process.failure += " (it " + end.reason + ")";
  const std::string said = LastLine(s.errorPath);
  if (!said.empty()) s.process.failure += ": " + said;
}

// Reads the child's next line into line, or fails it: ended, hung, or a line past all bounds.
bool ReadAnswer(Server& s, uint32_t limitMilliseconds, const char* waitingFor, std::string& line) {
  switch (platform::ReadLine(s.child, limitMilliseconds, line, kRoundLineMaxBytes)) {
    case platform::LineRead::kLine:
      return true;
    case platform::LineRead::kClosed:
      Fail(s, std::string("ended before its ") + waitingFor, true);
      return false;
    case platform::LineRead::kTimedOut:
      Fail(s, std::string("hung: no ") + waitingFor + " within " +
                  std::to_string(limitMilliseconds / 1000) + " s, killed");
      return false;
    case platform::LineRead::kTooLong:
      Fail(s, std::string("answered garbage for its ") + waitingFor + ": a line without an end");
      return false;
  }
  return false;
}

// Starts the server of build from a fresh copy and reads its hello.
void Start(Server& s, const ProcessBuild& build, const PairedPlan& plan, const std::string& fault) {
  std::string reason;
  s.error =
      std::make_unique<platform::TemporaryFile>(ProcessTemporaryFile(s.process.number, ".err"));
  s.errorPath = s.error->Path();
  s.copy = std::make_unique<platform::TemporaryFile>(FreshCopyPath(build, s.process.number));
  if (!platform::CopyExecutable(build.program, s.copy->Path(), reason)) {
    s.process.failure = "could not be copied to run: " + reason;
    return;
  }
  std::vector<std::string> arguments = {s.copy->Path()};
  arguments.insert(arguments.end(), build.options.begin(), build.options.end());
  arguments.push_back("--serve-rounds");
  if (!fault.empty()) arguments.insert(arguments.end(), {"--process-fault", fault});
  if (!plan.samplePath.empty()) {
    if (plan.samplePath[0] == '-') arguments.push_back("--");
    arguments.push_back(plan.samplePath);
  }
  if (!platform::StartLiveChild(s.copy->Path(), arguments, s.errorPath, s.child, reason)) {
    s.process.failure = reason;
    return;
  }
  std::string line;
  if (!ReadAnswer(s, plan.answerLimitMilliseconds, "hello", line)) return;
  if (!ParseHello(line, s.routines, reason)) Fail(s, "answered garbage for its hello: " + reason);
}

// Asks s for one round and keeps its figures, or fails it.
void AskRound(Server& s, const RoundRequest& request, uint32_t limitMilliseconds) {
  if (!s.Ok()) return;
  if (!platform::SendLine(s.child, RequestLine(request))) {
    Fail(s, "ended before its round was asked for", true);
    return;
  }
  std::string line, reason;
  if (!ReadAnswer(s, limitMilliseconds, "answer to a round", line)) return;
  std::vector<RoutineFigure> figures;
  if (!ParseAnswer(line, request.seed, static_cast<uint32_t>(s.routines.size()), figures, reason)) {
    Fail(s, "answered garbage: " + reason);
    return;
  }
  s.rounds.push_back(std::move(figures));
}

// Tells s to end, waits for it and removes its files; a child that does not end well fails.
void Finish(Server& s) {
  if (s.Ok()) {
    platform::SendLine(s.child, kEndLine);
    const platform::ChildEnd end = platform::EndLiveChild(s.child, 5000);
    if (end.kind != platform::ChildEndKind::kExited || end.code != 0) {
      s.process.failure = "did not end well when asked: it " + end.reason;
    }
  }
  platform::EndLiveChild(s.child, 0);
  s.copy.reset();
  s.error.reset();
}

// The record index of each routine of the hello, or empty when they are not the record's
// routines that run here, in its order.
std::vector<uint32_t> RecordIndices(const RunRecord& record,
                                    const std::vector<ServedRoutine>& hello) {
  std::vector<uint32_t> indices;
  for (const RecordRoutine& r : RoutinesThatRun(record)) indices.push_back(r.recordIndex);
  if (indices.size() != hello.size()) return {};
  for (size_t i = 0; i < hello.size(); ++i) {
    if (record.Routine(indices[i]).routine != hello[i].name) return {};
  }
  return indices;
}

}  // namespace

namespace {

// One size the pairs run on: the builds as started for it, and where its pairs go.
struct SizeOfPairs {
  ProcessBuild base, other;
  uint32_t cutTo = 0, bytes = 0;  // the --size of the cut and the bytes it keeps; 0 and the
                                  // record's sample size for the sample as given
  PairsOfSize* run = nullptr;
  std::vector<ProcessRecord>* processes = nullptr;
  bool merge = false;  // this build's kept rounds become the record's (the sample as given)
  double longestPair = 0;
  bool done = false;  // every contestant decided, the budget spent or the pairs counted
};

// s's ProcessRecord with its rounds in the record's shape: every routine of record, those it
// served with a figure per round, and each round's order in record indices.
void FillProcess(Server& s, const RunRecord& record, const SizeOfPairs& size,
                 const std::vector<uint32_t>& indices,
                 const std::vector<std::vector<uint32_t>>& orders) {
  ProcessRecord& p = s.process;
  p.sampleSize = size.bytes;
  p.cutTo = size.cutTo;
  for (const RoutineRecord* r : record.Routines()) {
    RoutineRecord copy = *r;  // names, units and roles; none of this run's figures yet
    copy.cyclesPerCall.clear();
    copy.kilocycles.clear();
    copy.migrated.clear();
    copy.learning.clear();
    p.routines.push_back(copy);
  }
  for (size_t i = 0; i < indices.size(); ++i) {
    RoutineRecord& r = p.routines[indices[i]];
    r.callsPerMeasurement = s.routines[i].calls;
    for (const std::vector<RoutineFigure>& round : s.rounds) {
      r.cyclesPerCall.push_back(round[i].cyclesPerCall);
      r.kilocycles.push_back(Kilocycles(round[i].cyclesPerCall));
      r.migrated.push_back(round[i].migrated);
      r.count = round[i].count;
    }
  }
  for (const std::vector<uint32_t>& order : orders) {
    RoundRecord round;
    for (const uint32_t i : order) round.order.push_back(indices[i]);
    p.rounds.push_back(round);
  }
}

// Appends this build's kept process to the record's routines and rounds.
void MergeIntoRecord(RunRecord& record, const ProcessRecord& p) {
  for (size_t i = 0; i < p.routines.size(); ++i) {
    RoutineRecord& to = record.Routine(static_cast<uint32_t>(i));
    const RoutineRecord& from = p.routines[i];
    if (from.cyclesPerCall.empty()) continue;
    to.cyclesPerCall.insert(to.cyclesPerCall.end(), from.cyclesPerCall.begin(),
                            from.cyclesPerCall.end());
    to.kilocycles.insert(to.kilocycles.end(), from.kilocycles.begin(), from.kilocycles.end());
    to.migrated.insert(to.migrated.end(), from.migrated.begin(), from.migrated.end());
    to.callsPerMeasurement = from.callsPerMeasurement;
    to.count = from.count;
  }
  record.rounds.insert(record.rounds.end(), p.rounds.begin(), p.rounds.end());
}

// Runs the rounds of a pair whose servers both said hello, alternating which goes first: A B,
// then B A, so that neither build is always the one measured just after the other.
std::vector<std::vector<uint32_t>> RunRounds(Server& a, Server& b, const PairedPlan& plan,
                                             uint32_t pair) {
  std::vector<std::vector<uint32_t>> orders;
  const uint32_t n = static_cast<uint32_t>(a.routines.size());
  for (uint32_t round = 0; round < plan.roundsPerPair && a.Ok() && b.Ok(); ++round) {
    // The same order for both builds in a round, rotated from round to round and pair to pair.
    const RoundRequest request = {pair * 1000003u + round, RoundOrder(round + pair, n)};
    Server& first = round % 2 == 0 ? a : b;
    Server& second = round % 2 == 0 ? b : a;
    AskRound(first, request, plan.answerLimitMilliseconds);
    AskRound(second, request, plan.answerLimitMilliseconds);
    orders.push_back(request.order);
  }
  return orders;
}

// The pair's change of each routine: the median of its per-round log ratios, into run.
void AddPairRatios(const Server& a, const Server& b, size_t rounds, PairsOfSize& run) {
  for (size_t i = 0; i < a.routines.size(); ++i) {
    std::vector<double> base, other;
    for (size_t r = 0; r < rounds; ++r) {
      base.push_back(static_cast<double>(a.rounds[r][i].cyclesPerCall));
      other.push_back(static_cast<double>(b.rounds[r][i].cyclesPerCall));
    }
    if (const std::optional<double> ratio = PairLogRatio(base, other))
      run.pairLogRatios[a.routines[i].name].push_back(*ratio);
  }
}

// Both servers of a pair started on size's builds, checked to serve this run's routines; their
// record indices, empty when either failed.
std::vector<uint32_t> StartPair(Server& a, Server& b, const RunRecord& record,
                                const PairedPlan& plan, const SizeOfPairs& size, uint32_t pair) {
  const auto fault = plan.faults.find(pair);
  Start(a, size.base, plan, fault != plan.faults.end() ? fault->second : "");
  if (a.Ok()) Start(b, size.other, plan, "");
  if (!a.Ok() || !b.Ok()) return {};
  std::vector<uint32_t> indices = RecordIndices(record, a.routines);
  if (indices.empty()) Fail(a, "serves other routines than this run measures");
  if (a.Ok() && RecordIndices(record, b.routines) != indices)
    Fail(b, "serves other routines than this build");
  return a.Ok() && b.Ok() ? indices : std::vector<uint32_t>{};
}

// One pair on one size: both servers started, their rounds, both ended; kept when both answered
// every round.
void RunPair(RunRecord& record, const PairedPlan& plan, uint32_t pair, SizeOfPairs& size) {
  Server a, b;
  a.process.number = 2 * pair - 1;
  b.process.number = 2 * pair;
  b.process.otherBuild = true;
  const std::vector<uint32_t> indices = StartPair(a, b, record, plan, size, pair);
  std::vector<std::vector<uint32_t>> orders;
  if (!indices.empty()) orders = RunRounds(a, b, plan, pair);
  Finish(a);
  Finish(b);
  if (a.Ok() != b.Ok()) {
    Server& partner = a.Ok() ? a : b;
    partner.process.failure = "left out with its pair's process " +
                              std::to_string((a.Ok() ? b : a).process.number) + ", which failed";
  }
  for (Server* s : {&a, &b}) {
    const BuildFacts& f = s == &a ? plan.baseFacts : plan.otherFacts;
    s->process.version = f.version;
    s->process.commit = f.commit;
    s->process.compiler = f.compiler;
    s->process.counterFlags = f.counterFlags;
    s->process.pinning = plan.pinning;
  }
  ++size.run->pairs;
  if (a.Ok()) {
    FillProcess(a, record, size, indices, orders);
    FillProcess(b, record, size, indices, orders);
    if (size.merge) MergeIntoRecord(record, a.process);
    ++size.run->kept;
    AddPairRatios(a, b, orders.size(), *size.run);
  }
  size.processes->push_back(std::move(a.process));
  size.processes->push_back(std::move(b.process));
}

// Whether every contestant of record is decided from the pairs of run so far.
bool AllContestantsDecided(const RunRecord& record, const PairsOfSize& run) {
  for (const RoutineRecord& c : record.contestants) {
    const auto ratios = run.pairLogRatios.find(c.routine);
    if (ratios == run.pairLogRatios.end() || !Decided(ratios->second)) return false;
  }
  return true;
}

// The sizes the pairs run on, the cut inside the level first when there is one.
std::vector<SizeOfPairs> SizesOf(RunRecord& record, const PairedPlan& plan, PairedRun& run) {
  std::vector<SizeOfPairs> sizes;
  if (plan.inLevelCutTo != 0) {
    sizes.push_back({CutBuild(plan.base, plan.inLevelCutTo),
                     CutBuild(plan.other, plan.inLevelCutTo), plan.inLevelCutTo, plan.inLevelBytes,
                     &run.inLevel, &record.inLevelProcesses, false});
  }
  sizes.push_back(
      {plan.base, plan.other, 0, record.sampleSize, &run.whole, &record.processes, true});
  return sizes;
}

// Whether size is to take another pair, beginning at `before` seconds into the run; once not, it
// takes none again.
bool TakesAnotherPair(const RunRecord& record, const PairedPlan& plan, SizeOfPairs& size,
                      double before) {
  if (plan.exactPairs > 0) {
    size.done = size.done || size.run->pairs >= plan.exactPairs;
  } else {
    // A pair is begun only when one a quarter longer than the longest of its size so far still
    // ends within the budget, with half a second for the report after it: on a shared machine a
    // pair's length varies by that much (measured: 45.5 s at the largest before this margin).
    // The first pair of each size always runs: without it that size has nothing to show.
    size.done = size.done || size.run->pairs >= kMaxPairs ||
                (size.run->kept > 0 && AllContestantsDecided(record, *size.run)) ||
                (size.run->pairs > 0 && before + 1.25 * size.longestPair + 0.5 > plan.maxSeconds);
  }
  return !size.done;
}

// The size the next pair runs on, beginning at `before` seconds into the run; none when every
// size is done. At a cache edge the cut inside the level below is the comparison that counts (its
// verdict comes first; on the whole sample where the pages land moves every routine), and the
// budget cannot give both sizes the pairs a verdict needs: with --peers --repeat 11 on the
// 999000-byte text a pair takes about 13 s on the whole sample and 6 to 9 s on the cut, so
// taking turns would give each size 2 pairs in 45 s and no verdict at either. So the cut takes the
// budget first: its first pair, then one on the whole sample (whose rounds are the report's rows),
// then pairs on the cut until its contestants are decided or its next pair would not fit, and only
// then the whole sample with the time left. Both sizes stay comparisons of builds at once: each
// pair holds its own two builds within milliseconds, whenever it runs.
SizeOfPairs* NextSize(const RunRecord& record, const PairedPlan& plan,
                      std::vector<SizeOfPairs>& sizes, double before) {
  SizeOfPairs& whole = sizes.back();
  if (sizes.size() > 1 && whole.run->pairs == 0 && sizes.front().run->pairs > 0 &&
      TakesAnotherPair(record, plan, whole, before))
    return &whole;
  for (SizeOfPairs& size : sizes) {
    if (TakesAnotherPair(record, plan, size, before)) return &size;
  }
  return nullptr;
}

// A row's change and verdict from its pairs' log ratios: DecideRow's, but fewer than
// kPairedMinPairs pairs give an interval and no verdict. On 1 or 2 degrees of freedom a t
// interval rests wholly on the pairs' spread looking normal, and two or three pairs that share a
// machine state pass the threshold together more often than 1 in 20.
void DecidePairedRow(ComparisonRow& row, const std::vector<double>& pairLogRatios, unsigned kept,
                     double thresholdPercent) {
  const size_t pairs = pairLogRatios.size();
  row.shift = pairs > 0 ? PairedChange(pairLogRatios) : std::nullopt;
  DecideRow(row, kept, thresholdPercent);
  if (pairs < kPairedMinPairs && row.verdict != Verdict::kCantTell) {
    row.verdict = Verdict::kCantTell;
    row.moreToDecide = static_cast<unsigned>(kPairedMinPairs - pairs);
  }
}

}  // namespace

bool Decided(const std::vector<double>& pairLogRatios) {
  ComparisonRow row;
  DecidePairedRow(row, pairLogRatios, static_cast<unsigned>(pairLogRatios.size()),
                  kEquivalencePercent);
  return row.verdict != Verdict::kCantTell;
}

PairedPlan PlanPairs(const RunPlan& plan, const std::string& ownPath, int64_t startNanoseconds) {
  const ProcessesPlan processes = PlanProcesses(plan, ownPath);
  PairedPlan p;
  p.base = processes.builds.front();
  p.other = processes.builds.back();
  p.samplePath = plan.samplePath;
  p.roundsPerPair = plan.rounds > 1 ? plan.rounds : kDefaultPairRounds;
  p.maxSeconds = plan.maxSeconds;
  p.startNanoseconds = startNanoseconds;
  p.exactPairs = std::min(plan.testPairs, kMaxPairs);
  if (plan.processLimitSeconds > 0) p.answerLimitMilliseconds = 1000 * plan.processLimitSeconds;
  p.faults = plan.childFaults;
  return p;
}

PairedRun MeasureInPairs(RunRecord& record, const PairedPlan& plan, const PairsObserver& observer) {
  PairedRun run;
  run.maxSeconds = plan.maxSeconds;
  run.roundsPerPair = plan.roundsPerPair;
  run.inLevelCutTo = plan.inLevelCutTo;
  run.inLevelBytes = plan.inLevelBytes;
  record.inLevelCutTo = plan.inLevelCutTo;
  std::vector<SizeOfPairs> sizes = SizesOf(record, plan, run);
  uint32_t pair = 0;
  for (;;) {
    const double before = SecondsSince(plan.startNanoseconds);
    SizeOfPairs* const size = NextSize(record, plan, sizes, before);
    if (size == nullptr) break;
    ++pair;
    if (observer) observer(pair, run.Kept(), plan.maxSeconds - before);
    RunPair(record, plan, pair, *size);
    size->longestPair = std::max(size->longestPair, SecondsSince(plan.startNanoseconds) - before);
  }
  run.seconds = SecondsSince(plan.startNanoseconds);
  return run;
}

namespace {

// The median over the kept processes of one build of each one's median cycles per call of the
// routine named, in kilocycles: the figure the row gives each build.
double BuildFigure(const RunRecord& record, bool otherBuild, const std::string& name) {
  std::vector<double> medians;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept() || p.otherBuild != otherBuild) continue;
    for (const RoutineRecord& r : p.routines) {
      if (r.routine != name || r.cyclesPerCall.empty()) continue;
      medians.push_back(
          Median(std::vector<double>(r.cyclesPerCall.begin(), r.cyclesPerCall.end())));
    }
  }
  return medians.empty() ? 0 : Median(medians) / kTicksPerKilocycle;
}

}  // namespace

Comparison ComparePairs(const std::string& path, const RunRecord& record, const PairsOfSize& run) {
  Comparison c = CompareAgainst(path, record);
  c.basis = ComparisonBasis::kPairs;
  c.baseProcesses = c.changedProcesses = run.kept;
  for (ComparisonRow& row : c.rows) {
    // Cycles per call, not multiples of the ceiling: the two rounds of a couple share the
    // machine's state already, which is what the ceiling would otherwise stand in for.
    row.multiples = false;
    row.base = BuildFigure(record, false, row.name);
    row.changed = BuildFigure(record, true, row.name);
    const auto found = run.pairLogRatios.find(row.name);
    const std::vector<double> ratios =
        found != run.pairLogRatios.end() ? found->second : std::vector<double>{};
    DecidePairedRow(row, ratios, run.kept, c.thresholdPercent);
    ChangedFromBase(row);
    // One pair has no interval, but its own couples of rounds still give its change: changed is
    // base times that, not the other child's median, which the machine's state moves by far more.
    if (ratios.size() == 1) row.changed = row.base * std::exp(ratios.front());
  }
  return c;
}

Comparisons ComparePairsBySize(const std::string& path, const RunRecord& record,
                               const PairedRun& run) {
  return CompareBySize(record, [&](const RunRecord& r, bool inLevel) {
    return ComparePairs(path, r, inLevel ? run.inLevel : run.whole);
  });
}

BuildFacts ReadBuildFacts(const std::string& program) {
  const platform::TemporaryFile output(ProcessTemporaryFile(0, ".version"));
  const platform::TemporaryFile error(ProcessTemporaryFile(0, ".version-err"));
  const platform::ChildEnd end =
      platform::RunChild(program, {program, "--version"}, output.Path(), error.Path(), 20000);
  std::string text, reason;
  ReadTextFile(output.Path(), text, reason);
  BuildFacts facts;
  if (end.kind != platform::ChildEndKind::kExited || end.code != 0) return facts;
  const std::string serves = "serves: paired rounds " + std::to_string(kRoundProtocolVersion);
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = stop + 1;
    // The facts as the lines of --version name them (cli/options.cpp's VersionText).
    const auto value = [&](const char* key, std::string& to) {
      if (line.rfind(key, 0) == 0) to = line.substr(std::string(key).size());
    };
    value("linebench ", facts.version);
    value("commit: ", facts.commit);
    value("compiler: ", facts.compiler);
    value("counter flags: ", facts.counterFlags);
    facts.servesPairedRounds |= line == serves;
  }
  // A build outside a git checkout has no commit, as this build's own facts then say.
  if (facts.commit == kUnknownCommit) facts.commit.clear();
  return facts;
}
