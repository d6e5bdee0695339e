// Statistics over repeats, the per-byte figures, and their decimal text.
#include "results/figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "stats/between_processes.h"

// Turns the ticks measured in a run's rounds into the figures a row shows, and those figures into
// text. DeriveFigures is the centre: it fills a RoutineFigures from the pooled rounds, lets
// DeriveBetweenProcesses overwrite much of it when two or more processes were kept, and sets the
// stability marks last, from the figures that then stand. The unseen functions copy a record and
// swap its measurements, so that the same derivation serves both texts. A figure that cannot be
// derived travels as an empty optional and is printed as "-".
std::optional<double> CyclesPerByte(const RoutineRecord& routine, uint32_t sampleSize) {
  if (routine.cyclesPerCall.empty() || sampleSize == 0) return std::nullopt;
  const double median = Summarise(std::span<const int64_t>(routine.cyclesPerCall)).median;
  // The median is a double, so the division keeps its fraction: 49152 ticks over 32768 bytes give
  // 1.5.
  return std::max(median, 0.0) / sampleSize;
}

// The pointer leads into record.peers, so it holds only while the record lives and that vector is
// not changed.
const RoutineRecord* FindLoadCeiling(const RunRecord& record) {
  for (const RoutineRecord& routine : record.peers) {
    if (routine.loadCeiling && !routine.cyclesPerCall.empty()) return &routine;
  }
  return nullptr;
}

std::vector<double> CeilingRatios(const RoutineRecord& routine, const RoutineRecord& ceiling) {
  std::vector<double> ratios;
  // Rounds are matched by index, so both vectors must hold the same round at the same place; what
  // the longer one has beyond the shorter is ignored.
  const size_t rounds = std::min(routine.cyclesPerCall.size(), ceiling.cyclesPerCall.size());
  for (size_t i = 0; i < rounds; ++i) {
    // A skipped round leaves no gap, so a place in the result is not a round number: 120, 0, 130
    // over 100, 100, 100 gives 1.2, 1.3.
    if (routine.cyclesPerCall[i] > 0 && ceiling.cyclesPerCall[i] > 0) {
      ratios.push_back(static_cast<double>(routine.cyclesPerCall[i]) /
                       static_cast<double>(ceiling.cyclesPerCall[i]));
    }
  }
  return ratios;
}

std::optional<double> TicksToNanoseconds(double ticks, const RunRecord& record) {
  // Written as a negated comparison so that a rate that is not a number is refused along with zero
  // and negative ones.
  if (!record.tscTicksPerSecond || !(*record.tscTicksPerSecond > 0)) return std::nullopt;
  // At 3e9 ticks per second, 6000 ticks are 2000 ns.
  return ticks * 1e9 / *record.tscTicksPerSecond;
}

std::optional<double> GigabytesPerSecond(uint32_t bytes, std::optional<double> nanoseconds) {
  // A negative median reaches here clamped to zero time, and gives no figure instead of an
  // infinite one.
  if (!nanoseconds || !(*nanoseconds > 0)) return std::nullopt;
  return bytes / *nanoseconds;  // bytes per nanosecond are 10^9 bytes per second
}

const RoutineRecord* FindComputeCeiling(const RunRecord& record, const RoutineRecord& routine) {
  for (const RoutineRecord& peer : record.peers) {
    if (peer.computeCeiling && peer.ceilingOf == routine.routine && !peer.cyclesPerCall.empty())
      return &peer;
  }
  return nullptr;
}

ProcessMedians MediansByProcess(const std::vector<ProcessRecord>& processes,
                                const std::string& routine, bool otherBuild) {
  // One value per process, however many rounds it ran, so that a process counts as a single
  // observation. The three vectors are filled under different conditions and can differ in length:
  // the same index in two of them need not be the same process.
  ProcessMedians m;
  for (const ProcessRecord& p : processes) {
    if (!p.Kept() || p.otherBuild != otherBuild) continue;
    const RoutineRecord* ceiling = nullptr;
    const RoutineRecord* timed = nullptr;
    // Both records are looked for in one pass because either may come first. When the routine
    // asked for is the ceiling itself, both pointers meet on one record and its multiples are 1.
    for (const RoutineRecord& r : p.routines) {
      if (r.cyclesPerCall.empty()) continue;
      if (r.loadCeiling) ceiling = &r;
      if (r.routine == routine) timed = &r;
    }
    if (timed == nullptr) continue;
    const std::vector<double> cycles(timed->cyclesPerCall.begin(), timed->cyclesPerCall.end());
    m.cyclesPerCall.push_back(Median(cycles));
    if (cycles.size() >= 2) {
      if (const std::optional<double> err = ErrPercent(cycles)) m.errPercents.push_back(*err);
    }
    if (ceiling != nullptr) {
      // The ratios are taken inside the process, against the ceiling that ran beside the routine,
      // before processes are compared.
      const std::vector<double> ratios = CeilingRatios(*timed, *ceiling);
      if (!ratios.empty()) m.ceilingMultiples.push_back(Median(ratios));
    }
  }
  return m;
}

uint32_t KeptProcesses(const RunRecord& record, bool otherBuild) {
  return static_cast<uint32_t>(std::count_if(
      record.processes.begin(), record.processes.end(),
      [&](const ProcessRecord& p) { return p.Kept() && p.otherBuild == otherBuild; }));
}

namespace {

// The bound of a routine with two ceilings: per round, its ticks over the higher of the two
// ceilings' (a drift of the machine cancels as in the load multiple), and which ceiling was the
// higher in most rounds. Rounds where a figure is not above zero are left out.
void DeriveBound(const RoutineRecord& routine, const RoutineRecord& load,
                 const RoutineRecord& compute, RoutineFigures& f) {
  const std::vector<double> computeRatios = CeilingRatios(routine, compute);
  if (!computeRatios.empty()) f.computeMultiple = Median(computeRatios);
  std::vector<double> ratios;
  size_t computeHigher = 0;
  const size_t rounds = std::min(
      {routine.cyclesPerCall.size(), load.cyclesPerCall.size(), compute.cyclesPerCall.size()});
  for (size_t i = 0; i < rounds; ++i) {
    // The higher ceiling is chosen anew in each round: with load 100 and compute 80 a routine at
    // 120 gives 1.2, and with load 90 and compute 110 one at 121 gives 1.1.
    const int64_t higher = std::max(load.cyclesPerCall[i], compute.cyclesPerCall[i]);
    if (routine.cyclesPerCall[i] <= 0 || higher <= 0) continue;
    ratios.push_back(static_cast<double>(routine.cyclesPerCall[i]) / static_cast<double>(higher));
    computeHigher += compute.cyclesPerCall[i] > load.cyclesPerCall[i] ? 1 : 0;
  }
  // Returning here leaves f.bound null, which tells callers that there is no bound to write.
  if (ratios.empty()) return;
  f.boundMultiple = Median(ratios);
  f.boundInterval = MedianWithInterval(ratios);
  // Needs a strict majority of the rounds kept: 3 of 6 still names the load ceiling, as does a
  // round where the two are equal.
  f.bound = 2 * computeHigher > ratios.size() ? "compute ceiling" : "load ceiling";
}

// Only figures above zero have a logarithm: a process median lost in noise is left out.
std::vector<double> AboveZero(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !(v > 0); }),
               values.end());
  return values;
}

// The figures of a routine measured in 2 or more kept processes, in place of those of its pooled
// rounds.
void DeriveBetweenProcesses(const RunRecord& record, const RoutineRecord& routine,
                            RoutineFigures& f) {
  const ProcessMedians m = MediansByProcess(record.processes, routine.routine);
  f.processes = static_cast<uint32_t>(m.cyclesPerCall.size());
  // This counts the processes that timed this routine, which may be fewer than the run kept; below
  // two, the pooled figures stay.
  if (f.processes < 2) return;
  // The interval works on the positive medians, while the median below takes them all: from -5,
  // 100 and 110 the interval rests on two processes and the median is 100.
  const std::vector<double> cycles = AboveZero(m.cyclesPerCall);
  f.cyclesPerCall = BetweenProcessInterval(cycles);
  const double median = Median(m.cyclesPerCall);
  f.medianTicksPerCall = median;
  f.nanosecondsPerCall = TicksToNanoseconds(std::max(median, 0.0), record);
  f.gigabytesPerSecond = GigabytesPerSecond(record.sampleSize, f.nanosecondsPerCall);
  f.cyclesPerByte = record.sampleSize == 0
                        ? std::nullopt
                        : std::optional<double>(std::max(median, 0.0) / record.sampleSize);
  f.coreCyclesPerByte.reset();
  if (f.cyclesPerByte && record.coreClockPerTsc) {
    f.coreCyclesPerByte = *f.cyclesPerByte * *record.coreClockPerTsc;
  }
  // The pooled err% also holds the differences between processes, so it must not remain when no
  // process had enough rounds for its own.
  f.errPercent.reset();
  if (!m.errPercents.empty()) f.errPercent = Median(m.errPercents);
  f.betweenPercent = ErrPercent(m.cyclesPerCall);
  if (!m.ceilingMultiples.empty()) {
    f.ceilingMultiple = Median(m.ceilingMultiples);
    f.ceilingInterval = BetweenProcessInterval(AboveZero(m.ceilingMultiples));
  }
}

}  // namespace

RoutineFigures DeriveFigures(const RunRecord& record, const RoutineRecord& routine) {
  RoutineFigures f;
  if (routine.cyclesPerCall.empty()) return f;
  f.medianTicksPerCall = Summarise(std::span<const int64_t>(routine.cyclesPerCall)).median;
  f.nanosecondsPerCall = TicksToNanoseconds(std::max(*f.medianTicksPerCall, 0.0), record);
  f.gigabytesPerSecond = GigabytesPerSecond(record.sampleSize, f.nanosecondsPerCall);
  f.cyclesPerByte = CyclesPerByte(routine, record.sampleSize);
  if (f.cyclesPerByte && record.coreClockPerTsc) {
    f.coreCyclesPerByte = *f.cyclesPerByte * *record.coreClockPerTsc;
  }
  const std::vector<double> cycles(routine.cyclesPerCall.begin(), routine.cyclesPerCall.end());
  f.cyclesPerCall = MedianWithInterval(cycles);
  if (cycles.size() >= kErrMinValues) f.errPercent = ErrPercent(cycles);
  if (const RoutineRecord* ceiling = FindLoadCeiling(record)) {
    const std::vector<double> ratios = CeilingRatios(routine, *ceiling);
    if (!ratios.empty()) f.ceilingMultiple = Median(ratios);
    f.ceilingInterval = MedianWithInterval(ratios);
    // Nested under the load ceiling because a bound needs both ceilings timed.
    if (const RoutineRecord* compute = FindComputeCeiling(record, routine))
      DeriveBound(routine, *ceiling, *compute, f);
  }
  // Must follow the pooled figures, since it replaces them in place. The compute multiple and the
  // bound are not among those replaced and stay per round.
  if (KeptProcesses(record) >= 2) DeriveBetweenProcesses(record, routine, f);
  // Read after any replacement, so the mark judges the multiple that is shown: 0.95 is marked,
  // 1.19 is not. Routines that do not make the ceiling's loads may be below it for good reason.
  f.belowCeiling = routine.makesCeilingLoads && !routine.loadCeiling && f.ceilingMultiple &&
                   *f.ceilingMultiple < kCeilingFloor;
  // A missing err% does not mark the row, and one of exactly the limit is still stable.
  f.unstable = f.belowCeiling || (f.errPercent && *f.errPercent > kUnstableErrPercent);
  f.migrations = Migrations(routine);
  return f;
}

bool HasUnseen(const RunRecord& record) {
  for (const RoutineRecord* r : record.Routines()) {
    if (!r->unseen.cyclesPerCall.empty()) return true;
  }
  return false;
}

namespace {

// routine with its unseen measurements in place of its learned ones.
void TakeUnseen(RoutineRecord& routine) {
  UnseenRecord unseen = std::move(routine.unseen);
  // Emptied so that the result does not count as having unseen figures, and Migrations over a run
  // does not add the same measurements twice.
  routine.unseen = UnseenRecord();
  routine.cyclesPerCall = std::move(unseen.cyclesPerCall);
  routine.kilocycles = std::move(unseen.kilocycles);
  routine.migrated = std::move(unseen.migrated);
  routine.learning = std::move(unseen.learning);
  routine.count = unseen.count;
}

}  // namespace

RoutineRecord UnseenRoutine(const RoutineRecord& routine) {
  // Works on a copy, which keeps the name and the ceiling flags by which the other functions find
  // and match routines.
  RoutineRecord unseen = routine;
  TakeUnseen(unseen);
  return unseen;
}

RunRecord UnseenRun(const RunRecord& record) {
  RunRecord unseen = record;
  for (RoutineRecord& r : unseen.contestants) TakeUnseen(r);
  for (RoutineRecord& r : unseen.peers) TakeUnseen(r);
  // The processes must be swapped too, because DeriveBetweenProcesses reads its medians from them
  // and would otherwise put learned figures into an unseen run. A routine without unseen
  // measurements ends up empty, which counts as not timed.
  for (ProcessRecord& p : unseen.processes) {
    for (RoutineRecord& r : p.routines) TakeUnseen(r);
  }
  return unseen;
}

KilocycleText KilocyclesOf(const RoutineRecord& routine) {
  const RepeatStatistics ticks = Summarise(std::span<const int64_t>(routine.cyclesPerCall));
  if (ticks.median < kPreciseKilocycles * kTicksPerKilocycle) {
    const auto kilo = [](double t) {
      return FormatFixed(std::max(t, 0.0) / kTicksPerKilocycle, 2);
    };
    // The spread comes from the ticks themselves, not from the rounded texts beside it.
    return {kilo(static_cast<double>(ticks.minimum)), kilo(ticks.median),
            FormatFixed(ticks.spread, 2)};
  }
  const RepeatStatistics s = Summarise(std::span<const int32_t>(routine.kilocycles));
  return {std::to_string(s.minimum), FormatMedian(s.median), FormatFixed(s.spread, 2)};
}

uint32_t UnstableRows(const RunRecord& record) {
  uint32_t rows = 0;
  for (const RoutineRecord* r : record.Routines())
    rows += DeriveFigures(record, *r).unstable ? 1 : 0;
  return rows;
}

uint32_t Migrations(const RunRecord& record) {
  uint32_t migrations = 0;
  for (const RoutineRecord* r : record.Routines()) {
    const std::vector<bool>& unseen = r->unseen.migrated;
    // The overload for one routine counts its learned measurements; the unseen ones are added
    // here.
    migrations +=
        Migrations(*r) + static_cast<uint32_t>(std::count(unseen.begin(), unseen.end(), true));
  }
  return migrations;
}

uint32_t Migrations(const RoutineRecord& routine) {
  return static_cast<uint32_t>(std::count(routine.migrated.begin(), routine.migrated.end(), true));
}

std::string FormatFixed(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return "-";
  char text[64];
  // to_chars, not printf: the same digits whatever the locale or the C library.
  const auto end =
      std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, decimals);
  // A value too long for the buffer, such as 1e70 in fixed notation, makes to_chars report an
  // error and is written as "-".
  if (end.ec != std::errc()) return "-";
  std::string out(text, end.ptr);
  // A small negative value that rounds to zero reads as zero, not "-0.00".
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string FormatSignedPercent(double percent) {
  std::string text = FormatFixed(percent, 1);
  // The sign comes from the rounded digits: -0.04 reads "+0.0%", never a bare "0.0%".
  if (text == "-") return text;  // not a number: no figure, so no sign or unit either
  if (text[0] != '-') text.insert(0, 1, '+');
  return text + "%";
}

std::string FormatMedian(double median) {
  // The median of whole numbers is whole or ends in .5, so one decimal is exact: 3 and 4 give 3.5.
  return FormatFixed(median, median == std::floor(median) ? 0 : 1);
}

std::string BoundText(const RoutineFigures& f) {
  std::string text =
      std::string("bound: ") + f.bound + " at " + FormatFixed(f.boundMultiple, 2) + "x";
  if (f.boundInterval)
    text += " (95% " + RangeText(f.boundInterval->low, f.boundInterval->high, 2) + ")";
  return text + ", " + FormatFixed(f.computeMultiple, 2) + "x compute ceiling";
}

std::string RangeText(double low, double high, int decimals) {
  return FormatFixed(low, decimals) + " to " + FormatFixed(high, decimals);
}

std::string MedianOfRoundsText(uint32_t rounds, bool interleaved) {
  return "median of " + std::to_string(rounds) + (interleaved ? " interleaved" : "") + " rounds";
}

std::string Padded(const std::string& text, size_t width, bool right) {
  // The comparison guards the subtraction, which would wrap round for a text longer than width.
  // Width counts bytes, so text beyond ASCII gets fewer blanks than its columns need.
  const std::string fill(text.size() < width ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}
