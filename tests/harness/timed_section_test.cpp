// From the measured cycle total to the report's kilocycles, and one real measurement.
#include "harness/timed_section.h"

#include <gtest/gtest.h>

namespace {

TEST(Kilocycles, RoundsThePerCallCostToNearestEvenThenTruncatesTo1024s) {
  // Totals are written as multiples of the call count, so the added remainder is the fraction per
  // call: 800 of 2000 is 0.4, and 1000 is an exact tie.
  constexpr int64_t kCalls = kCallsPerMeasurement;
  const struct {
    const char* what;
    int64_t total;  // cycles of all 2000 calls
    int64_t perCall;
    // Negative costs report 0: -5000 cycles a call would otherwise truncate to -4.
    int32_t kilocycles;
  } cases[] = {
      {"1023 cycles", 1023 * kCalls, 1023, 0},
      {"1023.4 rounds down", 1023 * kCalls + 800, 1023, 0},
      {"1023.5 rounds to even 1024", 1023 * kCalls + 1000, 1024, 1},
      {"1023.9 rounds up", 1023 * kCalls + 1800, 1024, 1},
      {"exactly 1024", 1024 * kCalls, 1024, 1},
      {"2047.5 rounds to even 2048", 2047 * kCalls + 1000, 2048, 2},
      {"2046.5 rounds to even 2046", 2046 * kCalls + 1000, 2046, 1},
      {"zero", 0, 0, 0},
      {"-0.5 rounds to even 0", -1000, 0, 0},
      {"negative: overhead above the run", -1500, -1, 0},
      {"negative, large", -5000 * kCalls, -5000, 0},
      {"above 2^32 cycles per call", (int64_t{1} << 32) * kCalls + 5 * kCalls,
       (int64_t{1} << 32) + 5, 1 << 22},
      {"too large for the report saturates", INT64_MAX, INT64_MAX / kCalls + 1, INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CyclesPerCall(c.total), c.perCall) << c.what;
    // Chained as in a report, so the rounding comes first: 1023.5 becomes 1024 and gives 1, where
    // truncating straight away would give 0.
    EXPECT_EQ(Kilocycles(CyclesPerCall(c.total)), c.kilocycles) << c.what;
  }
}

// Returns its length without reading the data, so the expected count is known exactly.
uint32_t CountBytes(const uint8_t*, uint32_t length) {
  return length;
}

TEST(Measure, KeepsWhatTheLastCallReturned) {
  static const uint8_t data[16] = {};
  // 7 differs from the array's 16 bytes, so the result shows that the length argument reached the
  // routine.
  EXPECT_EQ(Measure(CountBytes, data, 7).lastCount, 7u);
}

}  // namespace
