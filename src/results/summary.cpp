// The run's conclusion from the record, and its text.
#include "results/summary.h"

#include <algorithm>
#include <span>

#include "platform/platform.h"
#include "results/figures.h"
#include "stats/between_processes.h"

std::vector<double> PerRoundRatios(const RunRecord&, const RoutineRecord& a,
                                   const RoutineRecord& b) {
  return CeilingRatios(a, b);  // the same rule: both figures of a round, both above zero
}

std::vector<double> PerProcessRatios(const RunRecord& record, const RoutineRecord& a,
                                     const RoutineRecord& b) {
  std::vector<double> ratios;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept() || p.otherBuild) continue;
    std::optional<double> ticksA, ticksB;
    for (const RoutineRecord& r : p.routines) {
      if (r.cyclesPerCall.empty()) continue;
      const double median = Summarise(std::span<const int64_t>(r.cyclesPerCall)).median;
      if (r.routine == a.routine) ticksA = median;
      if (r.routine == b.routine) ticksB = median;
    }
    if (ticksA && ticksB && *ticksA > 0 && *ticksB > 0) ratios.push_back(*ticksA / *ticksB);
  }
  return ratios;
}

namespace {

// The 95% interval of a ratio's samples: between processes, Student's t on their logarithms, as
// the rows' figures have it (5 processes are too few for an order-statistic interval); per round,
// the sign-test interval.
std::optional<MedianInterval> RatioInterval(std::span<const double> samples, RatioSamples ratios) {
  return ratios == PerProcessRatios ? BetweenProcessInterval(samples) : MedianWithInterval(samples);
}

SummaryRatio RatioOf(const RunRecord& record, const RoutineRecord& other,
                     const RoutineRecord& fastest, RatioSamples ratios) {
  const std::vector<double> samples = ratios(record, other, fastest);
  SummaryRatio r = {other.routine, samples.empty() ? 0.0 : Median(samples), std::nullopt, ""};
  r.interval = RatioInterval(samples, ratios);
  return r;
}

// "2.78x slower (95% 2.60 to 3.00)" for a ratio above 1, "1.55x faster (...)" below, with
// `after` behind the word: the factor is always 1 or more, so that it reads as "how many times".
std::string Factor(double ratio, const std::optional<MedianInterval>& interval, const char* slower,
                   const char* faster, const std::string& after = "") {
  const bool isSlower = ratio >= 1;
  std::string text =
      FormatFixed(isSlower ? ratio : 1 / ratio, 2) + "x " + (isSlower ? slower : faster) + after;
  if (interval && interval->low > 0) {
    text += " (95% " +
            (isSlower ? RangeText(interval->low, interval->high, 2)
                      : RangeText(1 / interval->high, 1 / interval->low, 2)) +
            ")";
  }
  return text;
}

}  // namespace

std::optional<RunSummary> SummariseRun(const RunRecord& record, RatioSamples ratios) {
  if (record.rounds.empty()) return std::nullopt;
  // By default the ratios are taken as the rows take their figures: per process when the run was
  // measured in fresh processes, else per round.
  if (ratios == nullptr) ratios = record.processes.empty() ? PerRoundRatios : PerProcessRatios;
  const RoutineRecord* fastest = nullptr;
  double best = 0;
  RoutineFigures figures;
  for (const RoutineRecord& c : record.contestants) {
    if (c.cyclesPerCall.empty()) continue;
    // The row's figure (between processes, the median of the process medians), so that a
    // routine has one figure in the row and the summary.
    const RoutineFigures f = DeriveFigures(record, c);
    const double median = *f.medianTicksPerCall;
    if (fastest == nullptr || median < best) fastest = &c, best = median, figures = f;
  }
  if (fastest == nullptr) return std::nullopt;
  RunSummary s;
  s.fastest = fastest->routine;
  s.medianTicksPerCall = best;
  s.nanosecondsPerCall = figures.nanosecondsPerCall;
  s.gigabytesPerSecond = figures.gigabytesPerSecond;
  if (ratios == PerProcessRatios) {  // the row's multiple and interval between processes
    s.ceilingMultiple = figures.ceilingMultiple;
    s.ceilingInterval = figures.ceilingInterval;
  } else if (const RoutineRecord* ceiling = FindLoadCeiling(record)) {
    const std::vector<double> multiples = ratios(record, *fastest, *ceiling);
    if (!multiples.empty()) s.ceilingMultiple = Median(multiples);
    s.ceilingInterval = RatioInterval(multiples, ratios);
  }
  if (const RoutineFigures f = DeriveFigures(record, *fastest); f.bound) s.bound = BoundText(f);
  for (const RoutineRecord& c : record.contestants) {
    if (&c != fastest && !c.cyclesPerCall.empty())
      s.contestants.push_back(RatioOf(record, c, *fastest, ratios));
  }
  const RoutineRecord* widest = nullptr;
  for (const RoutineRecord& p : record.peers) {
    if (p.cyclesPerCall.empty()) continue;
    if (p.memchr) {
      s.peers.push_back(RatioOf(record, p, *fastest, ratios));
      s.peers.back().runtime = platform::CRuntimeName();
    }
    if (p.vectorBits > 0 && (widest == nullptr || p.vectorBits > widest->vectorBits)) widest = &p;
  }
  if (widest != nullptr) s.peers.push_back(RatioOf(record, *widest, *fastest, ratios));
  // A ratio with no samples (every round's figure zero) says nothing.
  const auto empty = [](const SummaryRatio& r) { return !(r.median > 0); };
  std::erase_if(s.contestants, empty);
  std::erase_if(s.peers, empty);
  return s;
}

std::vector<std::string> SummaryLines(const RunSummary& s) {
  std::string first = "Fastest contestant: " + s.fastest;
  if (s.ceilingMultiple) {
    first += ", " + FormatFixed(s.ceilingMultiple, 2) + "x the load ceiling";
    if (s.ceilingInterval) {
      first += " (95% " + RangeText(s.ceilingInterval->low, s.ceilingInterval->high, 2) + ")";
    }
  }
  first += ", " + FormatFixed(s.medianTicksPerCall, 0) + " ticks per call";
  if (s.nanosecondsPerCall) {
    first += " (" + NanosecondsText(*s.nanosecondsPerCall) + " ns";
    if (s.gigabytesPerSecond) first += ", " + FormatFixed(s.gigabytesPerSecond, 2) + " GB/s";
    first += ")";
  }
  if (!s.bound.empty()) first += "; " + s.bound;
  std::vector<std::string> lines = {first};
  for (const SummaryRatio& r : s.contestants) {
    lines.push_back(r.routine + " is " + Factor(r.median, r.interval, "slower", "faster"));
  }
  std::string peers;
  for (const SummaryRatio& r : s.peers) {
    // The peer's time over the fastest's: above 1 the contestant is the faster one.
    peers += (peers.empty() ? "" : " and ") +
             Factor(r.median, r.interval, "faster", "slower", " than " + r.routine);
  }
  if (!peers.empty()) lines.push_back("Against the peers: " + s.fastest + " is " + peers);
  for (const SummaryRatio& r : s.peers) {
    // Its time is the runtime's memchr: another C library (Wine's, an older glibc) moves it.
    if (!r.runtime.empty()) {
      lines.push_back(r.routine + " calls the memchr of " + r.runtime +
                      ": that ratio is the runtime's code against linebench's");
    }
  }
  return lines;
}

std::vector<std::string> RunSummaryLines(const RunRecord& record) {
  const std::optional<RunSummary> learned = SummariseRun(record);
  if (!learned) return {};
  std::vector<std::string> lines = SummaryLines(*learned);
  if (!HasUnseen(record)) return lines;
  std::optional<RunSummary> unseen = SummariseRun(UnseenRun(record));
  if (!unseen) return lines;
  for (SummaryRatio& r : unseen->peers) r.runtime.clear();  // said once, above
  for (std::string line : SummaryLines(*unseen)) {
    // "Fastest contestant: ..." and "Against the peers: ..." go on in lower case; a routine's
    // name stays as it is.
    for (const char* opening : {"Fastest", "Against"}) {
      if (line.starts_with(opening)) line[0] = static_cast<char>(line[0] - 'A' + 'a');
    }
    lines.push_back("On a text counted once, " + line);
  }
  return lines;
}

std::string NanosecondsText(double nanoseconds) {
  return FormatFixed(nanoseconds, nanoseconds < 10 ? 2 : nanoseconds < 1000 ? 1 : 0);
}
