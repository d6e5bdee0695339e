// The learning table: spans of calls per routine, and with --unseen the unseen figures; every
// cell a median over the rounds, of the statistic its column names.
#include "report/learning_table.h"

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "report/report_rows.h"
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

// The calls of the learned measurements: the designed count, unless a row made fewer (a slow
// peer, or a large sample within the time budget), which its row then says.
std::string LearnedCalls(const RunRecord& record) {
  for (const RoutineRecord* r : record.Routines()) {
    if (!r->learning.empty() && r->callsPerMeasurement != record.callsPerMeasurement)
      return std::to_string(record.callsPerMeasurement) +
             " calls on the same text, or as its row says";
  }
  return std::to_string(record.callsPerMeasurement) + " calls on the same text";
}

}  // namespace

std::string LearningTableText(const RunRecord& record) {
  const bool unseen = !record.unseenTexts.empty();
  // Every cell is a median over the rounds; what it is the median of, the heading says.
  std::string text = WrapText(
      "Each call timed on its own, in kilocycles, the median over the rounds of: mean, a "
      "measurement's mean per call; first, its call 1; 2-10 and last 1000, the median call of "
      "those calls. Learned: " +
          LearnedCalls(record) +
          (!unseen ? "."
           : record.unseenTexts == kUnseenOwnOrderMethod
               ? "; unseen: every call on the sample in its own order, too long for the predictor "
                 "to learn between two calls; x learned: unseen mean over learned mean."
               : "; unseen: every call on a text not counted before; x learned: unseen mean "
                 "over learned mean."),
      kRowColumns);
  if (unseen) text += Padded("", 20) + Padded("learned", 37) + "unseen\r\n";
  text += Padded("routine", 20) + Padded("mean", 10, true) + Padded("first", 8, true) +
          Padded("2-10", 8, true) + Padded("last 1000", 11, true);
  if (unseen) {
    text += Padded("mean", 9, true) + Padded("first", 8, true) + Padded("last 1000", 11, true) +
            Padded("x learned", 10, true);
  }
  text += "\r\n";
  bool any = false;
  for (const RoutineRecord* r : record.Routines()) {
    if (r->learning.empty()) continue;
    any = true;
    const std::optional<double> designed = MedianTicks(r->cyclesPerCall);
    text += Padded(r->routine, 20) + Padded(Kilo(designed), 10, true) +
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
              Padded(FormatFixed(ratio, 2), 10, true);
      if (r->unseen.wrongCounts > 0) {
        text += "  " + std::to_string(r->unseen.wrongCounts) + " wrong counts";
      }
    }
    text += "\r\n";
  }
  return any ? text + "\n" : std::string();
}

void PrintLearningTable(const RunRecord& record) {
  const std::string text = LearningTableText(record);
  if (!text.empty()) PrintText(text.c_str());
}
