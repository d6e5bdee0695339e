// The learning curve's spans from known per-call costs, and their medians over rounds.
#include <gtest/gtest.h>

#include <vector>

#include "stats/learning_curve.h"

namespace {

// Costs that fall by one tick per call from `top`: the median of any span is its middle call's.
std::vector<int64_t> Falling(int64_t top, size_t calls) {
  std::vector<int64_t> costs(calls);
  for (size_t i = 0; i < calls; ++i) costs[i] = top - static_cast<int64_t>(i);
  return costs;
}

TEST(ReduceLearningCurve, GivesEachSpansMedianAndNoneWhereTooFewCalls) {
  constexpr std::optional<int64_t> kNone;
  const struct {
    const char* what;
    std::vector<int64_t> costs;
    LearningCurve curve;
  } cases[] = {
      // Call k costs 10001 - k: calls 2 to 10 have call 6 in the middle, 10 to 50 call 30, 500 to
      // 1000 call 750; the last 1000 have two middle calls, and their mean's half rounds up.
      {"the designed 2000 calls", Falling(10000, 2000), {10000, 9995, 9971, 9251, 8501}},
      {"3000 calls: the last 1000 are the last",
       Falling(10000, 3000),
       {10000, 9995, 9971, 9251, 7501}},
      {"1999 calls: no last 1000", Falling(10000, 1999), {10000, 9995, 9971, 9251, kNone}},
      {"a slow peer's 22 calls", Falling(100, 22), {100, 95, kNone, kNone, kNone}},
      {"one call", {7}, {7, kNone, kNone, kNone, kNone}},
      {"a span in any order", {9, 6, 5, 4, 4, 3, 3, 2, 2, 1}, {9, 3, kNone, kNone, kNone}},
      {"no calls", {}, {kNone, kNone, kNone, kNone, kNone}},
  };
  for (const auto& c : cases) {
    const LearningCurve got = ReduceLearningCurve(c.costs);
    EXPECT_EQ(got.first, c.curve.first) << c.what;
    EXPECT_EQ(got.calls2to10, c.curve.calls2to10) << c.what;
    EXPECT_EQ(got.calls10to50, c.curve.calls10to50) << c.what;
    EXPECT_EQ(got.calls500to1000, c.curve.calls500to1000) << c.what;
    EXPECT_EQ(got.last1000, c.curve.last1000) << c.what;
  }
}

TEST(ReduceLearningCurve, TakesExactlyTheCallsEachColumnNames) {
  // Call k of a span costs 10 k, every call outside it far more: a span one call longer or
  // shorter at either end has its median 5 ticks off.
  const struct {
    const char* what;
    size_t calls, first, last;
    std::optional<int64_t> LearningCurve::*span;
  } cases[] = {
      {"calls 2 to 10", 2000, 2, 10, &LearningCurve::calls2to10},
      {"calls 10 to 50", 2000, 10, 50, &LearningCurve::calls10to50},
      {"calls 500 to 1000", 2000, 500, 1000, &LearningCurve::calls500to1000},
      {"the last 1000 of 2000", 2000, 1001, 2000, &LearningCurve::last1000},
      {"the last 1000 of 2500", 2500, 1501, 2500, &LearningCurve::last1000},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> costs(c.calls, 1000000);
    for (size_t k = c.first; k <= c.last; ++k) costs[k - 1] = 10 * static_cast<int64_t>(k);
    const LearningCurve curve = ReduceLearningCurve(costs);
    EXPECT_EQ(curve.*c.span, static_cast<int64_t>(5 * (c.first + c.last))) << c.what;
  }
}

TEST(MedianOverRounds, SkipsRoundsWithoutTheSpan) {
  const std::vector<LearningCurve> curves = {
      {5, 3, {}, {}, {}}, {9, {}, {}, {}, {}}, {7, 1, {}, {}, {}}};
  EXPECT_EQ(MedianOverRounds(curves, &LearningCurve::first), 7.0);
  EXPECT_EQ(MedianOverRounds(curves, &LearningCurve::calls2to10), 2.0);
  EXPECT_FALSE(MedianOverRounds(curves, &LearningCurve::last1000));
}

}  // namespace
