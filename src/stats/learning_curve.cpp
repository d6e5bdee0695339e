// Medians of spans of a measurement's calls, and of one span over the rounds.
#include "stats/learning_curve.h"

#include <cmath>
#include <vector>

#include "stats/statistics.h"

namespace {

// The median of calls first to last (1-based, inclusive), or none when there are fewer calls.
std::optional<int64_t> SpanMedian(std::span<const int64_t> perCall, size_t first, size_t last) {
  if (perCall.size() < last) return std::nullopt;
  std::vector<double> values(perCall.begin() + (first - 1), perCall.begin() + last);
  return std::llround(Median(values));
}

}  // namespace

LearningCurve ReduceLearningCurve(std::span<const int64_t> perCall) {
  LearningCurve curve;
  curve.first = SpanMedian(perCall, 1, 1);
  curve.calls2to10 = SpanMedian(perCall, 2, 10);
  curve.calls10to50 = SpanMedian(perCall, 10, 50);
  curve.calls500to1000 = SpanMedian(perCall, 500, 1000);
  if (perCall.size() >= 2000)
    curve.last1000 = SpanMedian(perCall, perCall.size() - 999, perCall.size());
  return curve;
}

std::optional<double> MedianOverRounds(std::span<const LearningCurve> curves,
                                       std::optional<int64_t> LearningCurve::*span) {
  std::vector<double> values;
  for (const LearningCurve& c : curves) {
    if (c.*span) values.push_back(static_cast<double>(*(c.*span)));
  }
  if (values.empty()) return std::nullopt;
  return Median(values);
}
