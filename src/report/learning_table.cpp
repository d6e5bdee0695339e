// The learning table: spans of calls per routine, and with --unseen the unseen figures.
#include "report/learning_table.h"

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "results/figures.h"
#include "stats/learning_curve.h"
#include "stats/statistics.h"

namespace {

// A median of ticks as whole kilocycles; "-" for none.
std::string Kilo(std::optional<double> ticks) {
  if (!ticks) return "-";
  return FormatFixed(*ticks / kTicksPerKilocycle, 0);
}

// The median of one span of curves, as the table shows it.
std::string Span(const std::vector<LearningCurve>& curves,
                 std::optional<int64_t> LearningCurve::*span) {
  return Kilo(MedianOverRounds(curves, span));
}

// The median ticks per call of a routine's measurements; none when there are none.
std::optional<double> MedianTicks(const std::vector<int64_t>& cyclesPerCall) {
  if (cyclesPerCall.empty()) return std::nullopt;
  return Summarise(std::span<const int64_t>(cyclesPerCall)).median;
}

}  // namespace

void PrintLearningTable(const RunRecord& record) {
  const bool unseen = !record.unseenTexts.empty();
  std::string text =
      "Each call timed on its own (median kilocycles over the rounds; designed: 2000 calls on the "
      "same text";
  text += unseen ? "; unseen: every call on a text not counted before):\r\n" : "):\r\n";
  text += Padded("routine", 22) + Padded("designed", 10, true) + Padded("first", 8, true) +
          Padded("2-10", 8, true) + Padded("last 1000", 11, true);
  if (unseen) {
    text += Padded("unseen", 9, true) + Padded("first", 8, true) + Padded("last 1000", 11, true) +
            Padded("unseen/designed", 17, true);
  }
  text += "\r\n";
  bool any = false;
  for (const RoutineRecord* r : record.Routines()) {
    if (r->learning.empty()) continue;
    any = true;
    const std::optional<double> designed = MedianTicks(r->cyclesPerCall);
    text += Padded(r->routine, 22) + Padded(Kilo(designed), 10, true) +
            Padded(Span(r->learning, &LearningCurve::first), 8, true) +
            Padded(Span(r->learning, &LearningCurve::calls2to10), 8, true) +
            Padded(Span(r->learning, &LearningCurve::last1000), 11, true);
    if (unseen) {
      const std::optional<double> other = MedianTicks(r->unseen.cyclesPerCall);
      std::optional<double> ratio;
      if (designed && other && *designed > 0) ratio = *other / *designed;
      text += Padded(Kilo(other), 9, true) +
              Padded(Span(r->unseen.learning, &LearningCurve::first), 8, true) +
              Padded(Span(r->unseen.learning, &LearningCurve::last1000), 11, true) +
              Padded(FormatFixed(ratio, 2), 17, true);
      if (r->unseen.wrongCounts > 0) {
        text += "  " + std::to_string(r->unseen.wrongCounts) + " wrong counts";
      }
    }
    text += "\r\n";
  }
  if (any) PrintText((text + "\n").c_str());
}
