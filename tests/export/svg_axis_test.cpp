// The charts' value axes: which scale a set of values gets, where its ticks fall and how they are
// written, and where values off the axis land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/svg_elements.h"

namespace {

TEST(ValueAxis, ChoosesItsScaleAndWritesEachTickExactly) {
  struct Case {
    const char* what;
    double smallest, largest;
    bool logarithmic;
    double low, high;
    std::vector<std::string> labels;
  };
  // The ratio of largest to smallest picks the scale: 0.23 / 0.06 is under 4, so linear, and 1.7 /
  // 0.031 is about 55, so logarithmic. Logarithmic ticks follow 1, 2, 5; the axis starts at a
  // power of ten, 0.01 for 0.031 although 0.02 would also fit, and ends at the first tick that
  // reaches the largest value.
  const Case cases[] = {
      {"one order: linear from zero in round steps",
       0.06,
       0.23,
       false,
       0,
       0.25,
       {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25"}},
      {"a step of 1 writes no decimals", 0.9, 4.2, false, 0, 5, {"0", "1", "2", "3", "4", "5"}},
      {"a largest value on a step ends the axis there",
       0.5,
       2,
       false,
       0,
       2,
       {"0.0", "0.5", "1.0", "1.5", "2.0"}},
      {"nothing timed: a unit axis", 0, 0, false, 0, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {"over ten times: logarithmic, each tick with its own decimals",
       0.031,
       1.7,
       true,
       0.01,
       2,
       {"0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2"}},
      {"a largest value on a tick ends the axis there",
       0.2,
       5,
       true,
       0.1,
       5,
       {"0.1", "0.2", "0.5", "1", "2", "5"}},
  };
  for (const Case& c : cases) {
    const svg::Axis axis = svg::ValueAxis(c.smallest, c.largest, 100, 600);
    EXPECT_EQ(axis.logarithmic, c.logarithmic) << c.what;
    EXPECT_DOUBLE_EQ(axis.low, c.low) << c.what;
    EXPECT_DOUBLE_EQ(axis.high, c.high) << c.what;
    std::vector<std::string> labels;
    for (const svg::Tick& tick : axis.Ticks()) {
      labels.push_back(tick.label);
      EXPECT_GE(axis.At(tick.value), 100) << c.what << ": " << tick.label;
      EXPECT_LE(axis.At(tick.value), 600) << c.what << ": " << tick.label;
    }
    EXPECT_EQ(labels, c.labels) << c.what;
    // A value past the end is held at the end, not drawn outside the chart: for the axis up to 2
    // this asks for 21.
    EXPECT_DOUBLE_EQ(axis.At(c.high * 10 + 1), 600) << c.what << ": past the end";
    // A negative value has no logarithm, so a logarithmic axis too must place it at the start.
    EXPECT_DOUBLE_EQ(axis.At(-1), 100) << c.what << ": below the start";
  }
}

TEST(Axis, MapsEqualRatiosToEqualDistancesAndRunsEitherWay) {
  // Three powers of ten share 300 units, so each factor of ten takes 100.
  const svg::Axis log = {1, 1000, 0, 300, true};
  EXPECT_DOUBLE_EQ(log.At(10), 100);
  EXPECT_DOUBLE_EQ(log.At(100), 200);
  // The start position may be greater than the end: four units of value cover 400 of length, so 0
  // lies 100 above the bottom, at 300.
  const svg::Axis upwards = {-1, 3, 400, 0, false};  // a vertical axis: larger values higher up
  EXPECT_DOUBLE_EQ(upwards.At(-1), 400);
  EXPECT_DOUBLE_EQ(upwards.At(0), 300);
  EXPECT_DOUBLE_EQ(upwards.At(3), 0);
  std::vector<double> values;
  for (const svg::Tick& tick : upwards.Ticks()) values.push_back(tick.value);
  EXPECT_EQ(values, (std::vector<double>{-1, 0, 1, 2, 3}));
}

}  // namespace
