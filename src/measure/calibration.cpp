// The dependent-add chain and the arithmetic that turns its timings into core cycles per tick.
#include "measure/calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cpu/cpu.h"
#include "stats/statistics.h"

namespace {

constexpr uint32_t kPasses = 4096;  // N: 65536 core cycles, about 20 microseconds
constexpr int kTriesPerEstimate = 9;
constexpr int kAttempts = 4;
constexpr double kAgreement = 0.05;

// One estimate: the median of a set of tries; none when no try gave a usable difference.
std::optional<double> Estimate(ChainTimer timer) {
  std::vector<double> tries;
  for (int i = 0; i < kTriesPerEstimate; ++i) {
    const uint64_t once = timer(kPasses);
    const uint64_t twice = timer(2 * kPasses);
    // An interrupt in the shorter run can make the difference zero or negative: not a figure.
    if (twice <= once) continue;
    tries.push_back(static_cast<double>(kPasses) * kAddsPerPass /
                    static_cast<double>(twice - once));
  }
  if (tries.empty()) return std::nullopt;
  return Median(tries);
}

}  // namespace

uint64_t TimeAddChain(uint32_t passes) {
  uint32_t value = 0, left = passes;
  const uint64_t start = SerialisedTimestamp();
  // Sixteen adds to one register, each waiting for the one before: the chain, not the loop's
  // decrement and branch (which run beside it on another port), sets the pace. The asm keeps the
  // compiler from folding the adds into one.
  __asm__ __volatile__(
      "1:\n\t"
      ".rept 16\n\t"
      "addl $1, %0\n\t"
      ".endr\n\t"
      "decl %1\n\t"
      "jnz 1b"
      : "+r"(value), "+r"(left)
      :
      : "cc");
  const uint64_t end = SerialisedTimestamp();
  return end - start;
}

static_assert(kAddsPerPass == 16, "the .rept count in TimeAddChain");

std::optional<double> CalibrateCoreClock(ChainTimer timer) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::optional<double> a = Estimate(timer);
    const std::optional<double> b = Estimate(timer);
    if (a && b && std::fabs(*a - *b) <= kAgreement * std::min(*a, *b)) return (*a + *b) / 2;
  }
  return std::nullopt;
}
