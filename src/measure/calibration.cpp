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

// A chain of sixteen dependent copies of one instruction on %0 per pass, %1 counting the passes
// down. A test and branch before the loop skips it for no passes (decl would wrap 0 to 2^32 - 1),
// the same few cycles at every length. The loop's decrement and branch run beside the chain on
// another port: the chain sets the pace. Written in asm so that the compiler cannot fold the
// instructions into one.
#define CHAIN_OF_16(instruction) \
  "testl %1, %1\n\tjz 2f\n1:\n\t.rept 16\n\t" instruction "\n\t.endr\n\tdecl %1\n\tjnz 1b\n2:"

namespace {

// The ticks of run(), which runs a chain, between two ordered reads of the counter.
template <typename Run>
uint64_t TimeBetweenReads(Run run) {
  const bool lfence = LfenceSerialises();
  const uint64_t start = OrderedTimestamp(lfence);
  run();
  const uint64_t end = OrderedTimestamp(lfence);
  return end - start;
}

}  // namespace

uint64_t TimeAddChain(uint32_t passes) {
  uint32_t value = 0;
  // Sixteen adds to one register, each waiting for the one before (one cycle each).
  return TimeBetweenReads([&] {
    __asm__ __volatile__(CHAIN_OF_16("addl $1, %0") : "+r"(value), "+r"(passes) : : "cc");
  });
}

uint64_t TimeMultiplyChain(uint32_t passes) {
  uint32_t value = 3;
  // Sixteen multiplies of one register by itself, each waiting for the one before (3 cycles of
  // latency); the value's bits do not change the latency.
  return TimeBetweenReads([&] {
    __asm__ __volatile__(CHAIN_OF_16("imull %0, %0") : "+r"(value), "+r"(passes) : : "cc");
  });
}

#undef CHAIN_OF_16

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
