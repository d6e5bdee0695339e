// The statistics of --repeat from known inputs.
#include "results/figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Summarise, GivesMinimumMedianMaximumAndSpread) {
  // The spread is the maximum over the minimum, 30 / 10 = 3 for the unsorted case, and is empty
  // unless the minimum is above zero.
  constexpr std::optional<double> kNone;
  const struct {
    const char* what;
    std::vector<int64_t> values;
    int64_t minimum;
    double median;
    int64_t maximum;
    std::optional<double> spread;
  } cases[] = {
      {"one value", {5}, 5, 5, 5, 1.0},
      {"odd count, unsorted", {30, 10, 20}, 10, 20, 30, 3.0},
      {"even count: mean of the middle two", {4, 1, 3, 2}, 1, 2.5, 4, 4.0},
      {"repeated values", {7, 9, 7, 7}, 7, 7, 9, 9.0 / 7},
      {"a zero minimum has no spread", {0, 5}, 0, 2.5, 5, kNone},
      {"nor has a negative one", {-3, 4, 6}, -3, 4, 6, kNone},
      {"no values", {}, 0, 0, 0, kNone},
      {"the middle two near the top do not overflow",
       {INT64_MAX, INT64_MAX - 2},
       INT64_MAX - 2,
       static_cast<double>(INT64_MAX),
       INT64_MAX,
       1.0},
  };
  // In the last case a 64-bit sum of the middle two would overflow. Their mean, INT64_MAX - 1,
  // rounds as a double to the same value as INT64_MAX, hence the expected median.
  for (const auto& c : cases) {
    const RepeatStatistics s = Summarise(std::span<const int64_t>(c.values));
    EXPECT_EQ(s.minimum, c.minimum) << c.what;
    EXPECT_DOUBLE_EQ(s.median, c.median) << c.what;
    EXPECT_EQ(s.maximum, c.maximum) << c.what;
    // This must stop the test on a mismatch, since the spread is dereferenced below.
    ASSERT_EQ(s.spread.has_value(), c.spread.has_value()) << c.what;
    if (c.spread) {
      EXPECT_DOUBLE_EQ(*s.spread, *c.spread) << c.what;
    }
  }
}

}  // namespace
