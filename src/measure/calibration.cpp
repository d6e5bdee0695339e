// The dependent add and multiply chains, and the arithmetic that turns their timings into core
// cycles per tick.
#include "measure/calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cpu/cpu.h"
#include "stats/statistics.h"

namespace {

constexpr int kTriesPerEstimate = 9;
constexpr int kReadTries = 7;
constexpr int kAttempts = 4;
constexpr double kAgreement = 0.05;
constexpr double kReadShare = 0.01;  // the most one read may be of the N passes' ticks

// A chain and what one pass of it costs in core cycles.
struct Chain {
  ChainTimer timer;
  double cyclesPerPass;
};

// The ticks of one ordered read of the counter: the median of timing no passes.
double ReadTicks(ChainTimer timer) {
  std::vector<double> reads;
  for (int i = 0; i < kReadTries; ++i) reads.push_back(static_cast<double>(timer(0)));
  return Median(reads);
}

// The median difference in ticks between 2N and N passes, over the tries that gave one; none
// when no try did (an interrupt in the shorter run can make the difference zero or negative).
std::optional<double> MedianDifference(ChainTimer timer, uint32_t passes, int tries) {
  std::vector<double> differences;
  for (int i = 0; i < tries; ++i) {
    const uint64_t once = timer(passes);
    const uint64_t twice = timer(2 * passes);
    if (twice > once) differences.push_back(static_cast<double>(twice - once));
  }
  if (differences.empty()) return std::nullopt;
  return Median(differences);
}

// One estimate from one chain: its length chosen from the cost of a read and a first timing at
// the shortest length, then the median of a set of tries at that length.
std::optional<double> Estimate(const Chain& chain) {
  const double read = ReadTicks(chain.timer);
  const std::optional<double> first = MedianDifference(chain.timer, kMinChainPasses, 3);
  if (!first) return std::nullopt;
  const uint32_t passes = ChainPasses(read, *first / kMinChainPasses);
  std::vector<double> tries;
  for (int i = 0; i < kTriesPerEstimate; ++i) {
    const std::optional<double> d = MedianDifference(chain.timer, passes, 1);
    if (d) tries.push_back(passes * chain.cyclesPerPass / *d);
  }
  if (tries.empty()) return std::nullopt;
  return Median(tries);
}

}  // namespace

// The chains run between two ordered reads; a test and branch before the loop skips it for no
// passes (decl would wrap 0 to 2^32 - 1), the same few cycles at every length.
uint64_t TimeAddChain(uint32_t passes) {
  const bool lfence = LfenceSerialises();
  uint32_t value = 0, left = passes;
  const uint64_t start = OrderedTimestamp(lfence);
  // Sixteen adds to one register, each waiting for the one before: the chain, not the loop's
  // decrement and branch (which run beside it on another port), sets the pace. The asm keeps the
  // compiler from folding the adds into one.
  __asm__ __volatile__(
      "testl %1, %1\n\t"
      "jz 2f\n"
      "1:\n\t"
      ".rept 16\n\t"
      "addl $1, %0\n\t"
      ".endr\n\t"
      "decl %1\n\t"
      "jnz 1b\n"
      "2:"
      : "+r"(value), "+r"(left)
      :
      : "cc");
  const uint64_t end = OrderedTimestamp(lfence);
  return end - start;
}

uint64_t TimeMultiplyChain(uint32_t passes) {
  const bool lfence = LfenceSerialises();
  uint32_t value = 3, left = passes;
  const uint64_t start = OrderedTimestamp(lfence);
  // Sixteen multiplies of one register by itself, each waiting for the one before (3 cycles of
  // latency); the value's bits do not change the latency.
  __asm__ __volatile__(
      "testl %1, %1\n\t"
      "jz 2f\n"
      "1:\n\t"
      ".rept 16\n\t"
      "imull %0, %0\n\t"
      ".endr\n\t"
      "decl %1\n\t"
      "jnz 1b\n"
      "2:"
      : "+r"(value), "+r"(left)
      :
      : "cc");
  const uint64_t end = OrderedTimestamp(lfence);
  return end - start;
}

static_assert(kAddsPerPass == 16 && kMultipliesPerPass == 16, "the .rept counts of the chains");

uint32_t ChainPasses(double readTicks, double ticksPerPass) {
  uint32_t passes = kMinChainPasses;
  while (passes < kMaxChainPasses && !(readTicks < kReadShare * passes * ticksPerPass)) {
    passes *= 2;
  }
  return passes;
}

std::optional<double> CalibrateCoreClock(ChainTimer adds, ChainTimer multiplies) {
  const Chain addChain = {adds, kAddsPerPass};
  const Chain multiplyChain = {multiplies, double{kMultipliesPerPass} * kCyclesPerMultiply};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::optional<double> a = Estimate(addChain);
    const std::optional<double> b = Estimate(multiplyChain);
    if (a && b && std::fabs(*a - *b) <= kAgreement * std::min(*a, *b)) return (*a + *b) / 2;
  }
  return std::nullopt;
}
