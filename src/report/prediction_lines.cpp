// The prediction's lines, after the designed sections before the timed one.
#include "report/prediction_lines.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "results/cache_edge.h"
#include "results/sweep_figures.h"

namespace {

std::string Fixed(double value, int decimals) {
  // snprintf writes no more than the buffer holds and ends it with a zero, so a number longer than
  // 63 characters is cut, not overrun.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Looks the term up without adding it. A term that was not counted shows as "?", which keeps it
// apart from a count of 0.
std::string Count(const Prediction& p, const char* term) {
  const auto found = p.counts.find(term);
  return found == p.counts.end() ? "?" : Fixed(found->second, 0);
}

// Where the size lies: at a cache edge, outside the fitted sizes, or on another machine's sweep.
void PrintCaveats(const Prediction& p) {
  // Each caveat is tested separately, so one prediction can print several of them.
  if (p.edge) {
    PrintText(("At a cache edge: the " + std::to_string(p.bytes) + " bytes lie within 25% of the " +
               BytesText(p.edge->bytes) + " L" + std::to_string(p.edge->level) +
               " cache, where the cost moves most with where the pages land.\r\n")
                  .c_str());
  }
  if (p.outsideFits) {
    PrintText(("Outside the fitted sizes: the " + p.regime + " fits saw " +
               std::to_string(p.fittedFrom) + " to " + std::to_string(p.fittedTo) +
               " bytes; the figures below extrapolate them.\r\n")
                  .c_str());
  }
  // Both paces are multiples of the witness routine's cost per byte at levelBytes: a pace of 1.50
  // beside a memory pace of 3.00 means the texts cost half as much again as there, and memory
  // three times as much.
  if (p.spill) {
    PrintText(("Past what the level held: in the sweep the " + p.regime + " texts from " +
               std::to_string(p.spill->fromBytes) + " bytes ran at " + Fixed(p.spill->pace, 2) +
               "x " + p.spill->witness + "'s cost per byte at " +
               std::to_string(p.spill->levelBytes) +
               " bytes (memory: " + Fixed(p.spill->memoryPace, 2) +
               "x), as if part of them came from memory,\r\nso a sample above " +
               std::to_string(p.fittedTo) + " bytes may not stay in this process's share of the " +
               p.regime + ".\r\n")
                  .c_str());
  }
  // Ticks are core cycles divided by core cycles per tick, so a slower core now means more ticks:
  // 1.200 over the sweep and 1.000 now give a factor of 1.200. The factor is just reported here;
  // PrintRoutine prints the ticks as it gets them. A sweep from another processor skips this line
  // and gets the warning below.
  if (p.sweepClock && p.otherProcessor.empty()) {
    PrintText(
        (p.clockNow
             ? "Core clock: " + Fixed(*p.clockNow, 3) + " core cycles per tick now, " +
                   Fixed(*p.sweepClock, 3) + " over the sweep: the figures are the sweep's times " +
                   Fixed(*p.sweepClock / *p.clockNow, 3) + ", as a count takes core cycles.\r\n"
             : "Core clock: not measured now; the figures are at the sweep's " +
                   Fixed(*p.sweepClock, 3) + " core cycles per tick.\r\n")
            .c_str());
  }
  if (!p.otherProcessor.empty()) {
    const std::string warning = "the sweep was measured on another processor (" + p.otherProcessor +
                                "): the figures are that machine's";
    PrintErrorText(("linebench: warning: " + warning + "\r\n").c_str());
    PrintText(("Another machine: " + warning + ".\r\n").c_str());
  }
}

// One routine: ticks per call with the interval, then nanoseconds and GB/s where the sweep's
// counter rate is known (GB/s falls as the ticks rise, so its interval runs the other way).
void PrintRoutine(const Prediction& p, const RoutinePrediction& r) {
  // A sweep with --unseen fitted both: each line says which texts its figure is for.
  const std::string texts = !p.unseen ? "" : r.unseen ? ", counted once" : ", learned";
  // The label grows from the routine's name, as in "name, learned (variant): ", and the refusal or
  // the figures are appended to it.
  std::string line = r.routine + texts + (r.variant.empty() ? "" : " (" + r.variant + ")") + ": ";
  // A routine without ticks prints its reason and ends here. Past this point low and high are read
  // unchecked, so whoever sets ticks must set both of them too.
  if (!r.ticks) {
    PrintText((line + r.refused + "\r\n").c_str());
    return;
  }
  line += Fixed(*r.ticks, 0) + " ticks per call (95%: " + Fixed(*r.low, 0) + " to " +
          Fixed(*r.high, 0) + ")";
  // The rate is a divisor, so it must be present and above zero; otherwise the line stays in
  // ticks. At 2.5e9 ticks per second a tick is 0.4 ns, and 1000 ticks are 400 ns.
  if (p.tscTicksPerSecond && *p.tscTicksPerSecond > 0) {
    const double nsPerTick = 1e9 / *p.tscTicksPerSecond;
    // Bytes per nanosecond equal GB/s, with a GB of 1e9 bytes: 4000 bytes in 400 ns are 10 GB/s.
    const auto gbps = [&](double ticks) { return p.bytes / (ticks * nsPerTick); };
    line += ", " + Fixed(*r.ticks * nsPerTick, 0) + " ns (" + Fixed(*r.low * nsPerTick, 0) +
            " to " + Fixed(*r.high * nsPerTick, 0) + ")";
    // A fitted line and its interval can reach zero or below, where a speed has no meaning. The
    // speed is then left out altogether if the figure itself is not positive; if just the low end
    // is not, the upper speed reads "no bound".
    if (*r.ticks > 0) {
      line += ", " + Fixed(gbps(*r.ticks), 2) + " GB/s (" +
              (*r.high > 0 ? Fixed(gbps(*r.high), 2) : std::string("?")) + " to " +
              (*r.low > 0 ? Fixed(gbps(*r.low), 2) : std::string("no bound")) + ")";
    }
  }
  // Where the fits take the median, the rounds' ratios are to that median, so their own median
  // would say nothing and the 90th percentile stands alone. Where they take the fastest round,
  // both are shown, and both must be present.
  if (r.roundsHigh && p.fitsMedian) {
    line += "; the sweep's rounds here up to " + Fixed(*r.roundsHigh, 2) +
            "x their median (90th percentile)";
  } else if (r.roundsMedian && r.roundsHigh) {
    line += "; the sweep's rounds here " + Fixed(*r.roundsMedian, 2) + "x its fastest (median), " +
            Fixed(*r.roundsHigh, 2) + "x (90th percentile)";
  }
  PrintText((line + "\r\n").c_str());
}

// What the rounds' spread says, once under the routines that have one.
void PrintSpreadNote(const Prediction& p) {
  // The first routine with a spread prints the note and returns, so it appears once however many
  // have one, and not at all when none has.
  for (const RoutinePrediction& r : p.routines) {
    if (!r.roundsMedian) continue;
    const std::string note =
        p.fitsMedian
            ? "The figures are fitted to the median of each text's rounds of the sweep: " +
                  p.regime +
                  " runs at the pace of the traffic of other processors, which moves by the "
                  "minute, and a fastest round there is a rare quiet moment. The sweep's rounds "
                  "show how much more a run measures in a busy minute.\r\n"
            : "The figures are fitted to each text's fastest round of the sweep: a run on a quiet "
              "machine. The sweep's other rounds show how much more a run measures while the "
              "machine is slowed (on a shared one, for seconds at a time).\r\n";
    PrintText(note.c_str());
    return;
  }
}

}  // namespace

void PrintPrediction(const Prediction& p) {
  // The surprises in new line orders are added when their term is present in the counts, so a
  // prediction without them shows no "?" for them.
  PrintText(("Predicted by the sweep in " + p.sweepPath + ", without timing: " +
             std::to_string(p.bytes) + " bytes, " + Count(p, "LineEnd") + " line ends, " +
             Count(p, "Block") + " blocks with a line end, " + Count(p, "Surprise") + " surprises" +
             (p.counts.count("UnseenSurprise") != 0
                  ? " (" + Count(p, "UnseenSurprise") + " in new line orders, as counted once)"
                  : "") +
             ".\r\n")
                .c_str());
  // Without routines there are no figures for the regime line, the caveats or the spread note to
  // speak of, so the output stops here.
  if (p.routines.empty()) {
    PrintText(("The sweep fitted no sizes in " + p.regime +
               ", where this size falls: nothing to predict.\r\n\n")
                  .c_str());
    return;
  }
  // The shape "all" names the fit over every line shape at once, so it is worded differently from
  // a single shape's name.
  PrintText(("Regime " + p.regime + ", the fits of " +
             (p.lineShape == "all" ? std::string("every line shape")
                                   : "the " + p.lineShape + " line shape") +
             (p.unseen ? " on texts counted over and over (learned) and on texts counted once"
                       : " on texts counted over and over") +
             " (sizes " + std::to_string(p.fittedFrom) + " to " + std::to_string(p.fittedTo) +
             " bytes).\r\n")
                .c_str());
  // The caveats come before the routines because their wording points to "the figures below".
  PrintCaveats(p);
  PrintText("\r\n");
  for (const RoutinePrediction& r : p.routines) PrintRoutine(p, r);
  PrintSpreadNote(p);
  PrintText("\r\n");
}
