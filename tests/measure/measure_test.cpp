// Measuring beyond the design: the calibration on fake tick sources, the order of the rounds, the
// exact number of calls that rounds and the time budget make, and pinning where it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <vector>

#include "measure/calibration.h"
#include "measure/pinning.h"
#include "measure/rounds.h"
#include "measure/tsc_clock.h"
#include "peers/peers.h"

namespace {

// Fake chains: ticks for `passes` passes at a known core-to-tick ratio, plus a fixed cost of the
// reads that the N/2N difference must remove, plus a little deterministic jitter. Each fake comes
// as an add chain (kAddsPerPass cycles a pass) and a multiply chain (3 cycles a multiply).
constexpr double kRatio = 1.18;
constexpr double kMultiplyCycles = double{kMultipliesPerPass} * kCyclesPerMultiply;
uint32_t fakeCalls = 0;
uint32_t longestChain = 0;  // the most passes any fake was asked for

uint64_t Steady(uint32_t passes, double cyclesPerPass) {
  return 5000 + static_cast<uint64_t>(passes * cyclesPerPass / kRatio);
}
uint64_t SteadyAdds(uint32_t passes) {
  return Steady(passes, kAddsPerPass);
}
uint64_t SteadyMultiplies(uint32_t passes) {
  return Steady(passes, kMultiplyCycles);
}

uint64_t Jittery(uint32_t passes, double cyclesPerPass) {
  const uint64_t jitter[] = {0, 40, 13, 77, 5, 61, 29};
  return 90000 + static_cast<uint64_t>(passes * cyclesPerPass / kRatio) + jitter[fakeCalls++ % 7];
}
uint64_t JitteryAdds(uint32_t passes) {
  return Jittery(passes, kAddsPerPass);
}
uint64_t JitteryMultiplies(uint32_t passes) {
  return Jittery(passes, kMultiplyCycles);
}

// Reads as a hypervisor makes CPUID: about 13000 ticks, give or take 4000.
uint64_t Trapped(uint32_t passes, double cyclesPerPass) {
  longestChain = std::max(longestChain, passes);
  fakeCalls = fakeCalls * 1103515245u + 12345u;
  return 13000 + (fakeCalls >> 16) % 8000 - 4000 +
         static_cast<uint64_t>(passes * cyclesPerPass / kRatio);
}
uint64_t TrappedAdds(uint32_t passes) {
  return Trapped(passes, kAddsPerPass);
}
uint64_t TrappedMultiplies(uint32_t passes) {
  return Trapped(passes, kMultiplyCycles);
}

// A multiplier of 4 cycles: its chain claims a latency it does not have.
uint64_t SlowMultiplies(uint32_t passes) {
  return Steady(passes, 4.0 * kMultipliesPerPass);
}

// A clock that changes speed between the estimates: each call alternates 1x and 1.5x.
uint64_t SwitchingChain(uint32_t passes) {
  const double ratio = (fakeCalls++ / 18) % 2 == 0 ? 1.0 : 1.5;
  return 100 + static_cast<uint64_t>(passes * kAddsPerPass / ratio);
}

uint64_t StoppedChain(uint32_t) {
  return 1000;  // no difference between N and 2N: no estimate at all
}

TEST(CalibrateCoreClock, RecoversTheRatioOfAFakeTickSource) {
  fakeCalls = 0;
  const std::optional<double> steady = CalibrateCoreClock(SteadyAdds, SteadyMultiplies);
  ASSERT_TRUE(steady);
  EXPECT_NEAR(*steady, kRatio, 1e-3);
  const std::optional<double> jittery = CalibrateCoreClock(JitteryAdds, JitteryMultiplies);
  ASSERT_TRUE(jittery);
  EXPECT_NEAR(*jittery, kRatio, 0.01);
}

TEST(CalibrateCoreClock, LengthensTheChainUntilAReadIsUnderOnePercentOfIt) {
  fakeCalls = 1;
  longestChain = 0;
  const std::optional<double> ratio = CalibrateCoreClock(TrappedAdds, TrappedMultiplies);
  ASSERT_TRUE(ratio);
  EXPECT_NEAR(*ratio, kRatio, 0.005);
  // A read of about 13000 ticks against 13.6 ticks a pass of adds: at least N = 131072 passes
  // (the tries time 2N), where the shortest chain would leave a read at 23% of it.
  EXPECT_GE(longestChain, 2u * 131072);
  EXPECT_LE(longestChain, 2u * 262144);
}

// A multiplier whose chain takes PerMille thousandths of its designed cycles: the two estimates
// of the clock that far apart.
template <int PerMille>
uint64_t OffMultiplies(uint32_t passes) {
  return Steady(passes, kMultiplyCycles * PerMille / 1000.0);
}

// A counter that stands still for two tries in three (a guest's, while its host runs another):
// those tries time N and 2N passes alike, and tell nothing of the clock.
uint64_t Stalling(uint32_t passes, double cyclesPerPass) {
  static uint32_t timed = 0;  // the timings of passes so far; a try is two of them
  if (passes == 0) return 5000;
  return timed++ / 2 % 3 != 0 ? 7000 : Steady(passes, cyclesPerPass);
}
uint64_t StallingAdds(uint32_t passes) {
  return Stalling(passes, kAddsPerPass);
}
uint64_t StallingMultiplies(uint32_t passes) {
  return Stalling(passes, kMultiplyCycles);
}

TEST(CalibrateCoreClock, TakesTwoEstimatesWithinFivePercentAndOnlyThem) {
  const struct {
    const char* what;
    ChainTimer multiplies;
    double perMille;
    bool calibrated;
  } cases[] = {
      {"4% apart", OffMultiplies<1040>, 1040, true},
      {"4% apart the other way", OffMultiplies<962>, 962, true},
      {"6% apart", OffMultiplies<1060>, 1060, false},
      {"6% apart the other way", OffMultiplies<943>, 943, false},
  };
  for (const auto& c : cases) {
    const std::optional<double> ratio = CalibrateCoreClock(SteadyAdds, c.multiplies);
    EXPECT_EQ(ratio.has_value(), c.calibrated) << c.what;
    // Agreeing, the clock is the mean of the two: the adds' kRatio and the multiplies'.
    if (ratio) {
      EXPECT_NEAR(*ratio, kRatio * (1 + 1000 / c.perMille) / 2, 1e-3) << c.what;
    }
  }
}

TEST(CalibrateCoreClock, LeavesOutTheTriesOfAStandingCounter) {
  const std::optional<double> ratio = CalibrateCoreClock(StallingAdds, StallingMultiplies);
  ASSERT_TRUE(ratio) << "a third of the tries still time the chains";
  EXPECT_NEAR(*ratio, kRatio, 1e-3);
}

TEST(CalibrateCoreClock, GivesUpWhenTheEstimatesNeverAgree) {
  fakeCalls = 0;
  EXPECT_FALSE(CalibrateCoreClock(SwitchingChain, SwitchingChain));
  EXPECT_FALSE(CalibrateCoreClock(StoppedChain, StoppedChain));
  EXPECT_FALSE(CalibrateCoreClock(SteadyAdds, SlowMultiplies)) << "the chains disagree";
}

TEST(ChainPasses, KeepsOneReadUnderOnePercentOfTheChain) {
  const struct {
    const char* what;
    double readTicks, ticksPerPass;
    uint32_t passes;
  } cases[] = {
      {"LFENCE reads: the shortest chain", 40, 12.5, kMinChainPasses},
      {"CPUID under a hypervisor", 13000, 12.5, 131072},
      {"exactly 1% is not under it", 0.01 * 8192 * 10, 10, 16384},
      {"never past the longest", 1e12, 1, kMaxChainPasses},
      {"a stopped clock: no pass takes a tick", 40, 0, kMaxChainPasses},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChainPasses(c.readTicks, c.ticksPerPass), c.passes) << c.what;
  }
}

TEST(CalibrateCoreClock, GivesAPlausibleRatioOnThisMachine) {
  // Only that it is a ratio at all: turbo and power states may set it anywhere in a wide band.
  if (const std::optional<double> ratio = CalibrateCoreClock()) {
    EXPECT_GT(*ratio, 0.2);
    EXPECT_LT(*ratio, 5.0);
  }
}

TEST(RoundOrder, HasEveryRoutineOncePerRoundAndNoneAlwaysFirst) {
  for (uint32_t n = 1; n <= 7; ++n) {
    for (uint32_t rounds : {2u, 5u, 11u}) {
      std::set<uint32_t> firsts;
      for (uint32_t round = 0; round < rounds; ++round) {
        const std::vector<uint32_t> order = RoundOrder(round, n);
        ASSERT_EQ(order.size(), n);
        EXPECT_EQ(std::set<uint32_t>(order.begin(), order.end()).size(), n)
            << n << " routines, round " << round;
        for (uint32_t i : order) EXPECT_LT(i, n);
        firsts.insert(order.front());
      }
      if (n > 1) {
        EXPECT_GT(firsts.size(), 1u) << n << " routines, " << rounds << " rounds";
      }
    }
  }
}

uint32_t stubCalls = 0;
uint32_t CountingStub(const uint8_t*, uint32_t length) {
  ++stubCalls;
  return length;
}
uint32_t CountingSampleStub(const uint8_t*) {
  ++stubCalls;
  return 1;
}

TEST(RunRounds, MakesExactlyTheCallsOfEachMeasurement) {
  static uint8_t data[16] = {};
  const struct {
    const char* what;
    RoundRoutine routine;
    uint32_t rounds;
    uint32_t calls;  // per measurement
  } cases[] = {
      {"the designed 2000, one round", {.count = CountingStub, .countSample = nullptr}, 1, 2000},
      {"the designed 2000, 5 rounds", {.count = CountingStub, .countSample = nullptr}, 5, 2000},
      {"a routine without a length",
       {.count = nullptr, .countSample = CountingSampleStub},
       3,
       2000},
      {"a budgeted peer", {.count = CountingStub, .countSample = nullptr, .calls = 37}, 4, 37},
      {"the budget's floor", {.count = CountingStub, .countSample = nullptr, .calls = 1}, 2, 1},
  };
  for (const auto& c : cases) {
    stubCalls = 0;
    const RoundsResult result = RunRounds({&c.routine, 1}, data, 7, c.rounds);
    EXPECT_EQ(stubCalls, c.calls * c.rounds) << c.what;
    ASSERT_EQ(result.byRoutine.size(), 1u);
    EXPECT_EQ(result.byRoutine[0].size(), c.rounds) << c.what;
    EXPECT_EQ(result.orders.size(), c.rounds) << c.what;
    EXPECT_EQ(result.calibrations.size(), c.rounds) << c.what;
  }
  stubCalls = 0;
  Measure(CountingStub, data, 7);
  EXPECT_EQ(stubCalls, kCallsPerMeasurement) << "the designed measurement";
}

// Three routines that write which of them ran into one log, call by call.
std::vector<int> callLog;
uint32_t First(const uint8_t*, uint32_t) {
  callLog.push_back(0);
  return 0;
}
uint32_t Second(const uint8_t*, uint32_t) {
  callLog.push_back(1);
  return 0;
}
uint32_t Third(const uint8_t*, uint32_t) {
  callLog.push_back(2);
  return 0;
}

TEST(RunRounds, MeasuresInTheOrderItRecords) {
  static uint8_t data[16] = {};
  const RoundRoutine routines[] = {
      {.count = First, .countSample = nullptr, .calls = 2},
      {.count = Second, .countSample = nullptr, .calls = 2},
      {.count = Third, .countSample = nullptr, .calls = 2},
  };
  callLog.clear();
  const RoundsResult result = RunRounds(routines, data, 7, 4);
  // One entry per measurement: the log with each measurement's repeated calls folded.
  std::vector<uint32_t> measured, recorded;
  for (size_t i = 0; i < callLog.size(); i += 2) {
    EXPECT_EQ(callLog[i], callLog[i + 1]) << "a measurement's calls are of one routine";
    measured.push_back(static_cast<uint32_t>(callLog[i]));
  }
  for (const std::vector<uint32_t>& order : result.orders) {
    recorded.insert(recorded.end(), order.begin(), order.end());
  }
  EXPECT_EQ(measured, recorded);
  EXPECT_NE(measured[0], measured[3]) << "the second round starts elsewhere";
}

// Spins until the clock has moved on by two milliseconds: a routine that costs at least that.
uint32_t AtLeastTwoMilliseconds(const uint8_t*, uint32_t) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
  }
  return 0;
}

TEST(ChooseCalls, GivesASlowRoutineTheCallsOfItsBudget) {
  static const uint8_t data[16] = {};
  // At 2 ms or more a call, 10 ms hold at most 10 calls, whatever else the machine does (a busy
  // machine only makes the calls slower): the floor, never fewer.
  const uint32_t calls =
      ChooseCalls({.count = AtLeastTwoMilliseconds, .countSample = nullptr}, data, 7).calls;
  EXPECT_EQ(calls, kMinimumCalls);
}

// Spins until the clock has moved on by a fortieth of the budget, 250 us.
uint32_t AFortiethOfTheBudget(const uint8_t*, uint32_t) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         kBudgetSeconds / 40) {
  }
  return 0;
}

TEST(ChooseCalls, KeepsARoutineBetweenTheStepsWithinItsBudget) {
  static const uint8_t data[16] = {};
  // 20 calls of a fortieth of the budget fit in it, 50 would pass it: 20, for any call from a
  // fiftieth of the budget to a twentieth. A call never ends before its spin does, but a busy
  // machine can stretch it past a twentieth, so the probe may choose fewer calls, never more:
  // one of three probes on its own step is the routine's cost read right.
  std::vector<uint32_t> chosen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    chosen.push_back(
        ChooseCalls({.count = AFortiethOfTheBudget, .countSample = nullptr}, data, 7).calls);
    EXPECT_LE(chosen.back(), 20u) << "a call read as shorter than its spin";
    if (chosen.back() == 20u) break;
  }
  EXPECT_EQ(chosen.back(), 20u) << "three probes, none on 20 calls";
}

TEST(StartRunRecord, GivesEachPeerThatNeedsAMissingExtensionItsReason) {
  const RunRecord record = StartRunRecord(true, VectorExtensions{});
  for (size_t i = 0; i < record.peers.size(); ++i) {
    const bool runs = PeerRunsHere(kPeers[i], VectorExtensions{});
    EXPECT_EQ(record.peers[i].skipped.empty(), runs) << record.peers[i].routine;
    if (!runs) {
      EXPECT_EQ(record.peers[i].skipped.rfind("this processor or system does not enable ", 0), 0u)
          << record.peers[i].skipped;
    }
  }
  EXPECT_FALSE(std::all_of(record.peers.begin(), record.peers.end(), [](const RoutineRecord& r) {
    return r.skipped.empty();
  })) << "with no extensions some peer cannot run";
}

TEST(RunRounds, TellsTheObserverBeforeEveryMeasurement) {
  static uint8_t data[16] = {};
  const RoundRoutine routines[] = {
      {.count = CountingStub, .countSample = nullptr, .calls = 3, .name = "a"},
      {.count = CountingStub, .countSample = nullptr, .calls = 3, .name = "b"},
  };
  std::vector<RoundsProgress> seen;
  RunRounds(routines, data, 7, 3, [&](const RoundsProgress& p) { seen.push_back(p); });
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_LT(seen[0].secondsLeft, 0) << "nothing measured yet: unknown";
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].round, i / 2);
    EXPECT_EQ(seen[i].rounds, 3u);
    EXPECT_GE(seen[i].secondsLeft, 0);
  }
}

// Spins until the clock has moved on by a quarter of a millisecond.
uint32_t AQuarterMillisecond(const uint8_t*, uint32_t) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(250)) {
  }
  return 0;
}

TEST(RunRounds, CountsTheRoutinesNotYetMeasuredInTheTimeLeftOfRoundOne) {
  static uint8_t data[16] = {};
  const RoundRoutine routines[] = {
      {.count = AQuarterMillisecond, .countSample = nullptr, .calls = 20, .name = "a"},
      {.count = AQuarterMillisecond, .countSample = nullptr, .calls = 20, .name = "b"},
      {.count = AQuarterMillisecond, .countSample = nullptr, .calls = 20, .name = "c"},
  };
  std::vector<RoundsProgress> seen;
  const auto observe = [&](const RoundsProgress& p) { seen.push_back(p); };
  // One round: before the second and the third measurement, the routines still to be measured
  // are left, at what the first ones took.
  RunRounds(routines, data, 7, 1, observe);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[1].secondsLeft, 0) << "two routines left";
  EXPECT_GT(seen[2].secondsLeft, 0) << "one routine left";
  // Nine rounds of two routines of one cost, A the first measurement and B the second: before
  // the second, B at A's cost and eight rounds of both, 17 A; before round 2, eight rounds of
  // A + B, about 16 A. Eight rounds of A alone, 9 A, would be about half of that. The costs are
  // wall time, which a busy machine stretches at random, so the ratio is the median of three
  // runs, against a threshold between 9/16 and 17/16.
  std::vector<double> ratios;
  for (int run = 0; run < 3; ++run) {
    seen.clear();
    RunRounds(std::span(routines, 2), data, 7, 9, observe);
    ASSERT_EQ(seen.size(), 18u);
    ratios.push_back(seen[1].secondsLeft / seen[2].secondsLeft);
  }
  std::sort(ratios.begin(), ratios.end());
  EXPECT_GT(ratios[1], 0.75) << "the rounds to come costed at the routines measured so far";
}

// A fake clock pair: the monotonic clock moves 700 ns per read (and by what the work spends),
// the counter runs at exactly kFakeTscHz over that time, plus a fixed offset.
constexpr double kFakeTscHz = 2.6e9;
int64_t fakeNanoseconds = 0;
int64_t fakeStep = 700;
int64_t FakeNanoseconds() {
  return fakeNanoseconds += fakeStep;
}
uint64_t FakeTicks() {
  return 123456789 + static_cast<uint64_t>(fakeNanoseconds * (kFakeTscHz / 1e9));
}
constexpr ClockPair kFakeClocks = {FakeTicks, FakeNanoseconds};

TEST(MeasureTscRate, RecoversTheRateOfAFakeClockPair) {
  const struct {
    const char* what;
    int64_t workNanoseconds;
  } cases[] = {
      {"a section longer than the minimum span", 250000000},
      {"a short section, extended by the wait", 3000000},
      {"no work at all", 0},
  };
  for (const auto& c : cases) {
    fakeNanoseconds = 0, fakeStep = 700;
    const std::optional<double> rate =
        MeasureTscRate([&] { fakeNanoseconds += c.workNanoseconds; }, kFakeClocks);
    ASSERT_TRUE(rate) << c.what;
    EXPECT_NEAR(*rate / kFakeTscHz, 1.0, 1e-4) << c.what;
    EXPECT_GE(fakeNanoseconds, kMinimumClockSpan) << c.what;
  }
}

TEST(MeasureTscRate, GivesNoRateForAClockThatStandsStillOrASpanTooShort) {
  fakeNanoseconds = 0, fakeStep = 0;  // a monotonic clock that never moves: the wait must end
  EXPECT_FALSE(MeasureTscRate([] {}, kFakeClocks));
  EXPECT_FALSE(TicksPerSecond({1000, 0}, {2000, kMinimumClockSpan - 1}));
  EXPECT_FALSE(TicksPerSecond({2000, 0}, {2000, kMinimumClockSpan}));  // the counter stood still
  EXPECT_DOUBLE_EQ(*TicksPerSecond({1000, 0}, {1000 + 52000000, kMinimumClockSpan}), 2.6e9);
}

TEST(MeasureTscRate, GivesAPlausibleRateOnThisMachine) {
  // Only that it is a rate at all: any x86 counter of this century ticks between 0.5 and 10 GHz.
  if (const std::optional<double> rate = MeasureTscRate([] {})) {
    EXPECT_GT(*rate, 0.5e9);
    EXPECT_LT(*rate, 10e9);
  }
}

// A routine whose calls get cheaper as it is called, as a walk does while the predictor learns
// its text: 60000 spins for call 1, 20000 for calls 2 to 10, 2000 from then on.
uint32_t learnedCalls = 0;
uint32_t LearningStub(const uint8_t*, uint32_t) {
  const uint32_t call = ++learnedCalls;
  uint32_t spins = call == 1 ? 60000 : call <= 10 ? 20000 : 2000;
  volatile uint32_t left = spins;
  while (left != 0) left = left - 1;
  return call;
}

TEST(RunRounds, TimesEveryCallOnItsOwn) {
  static uint8_t data[16] = {};
  const RoundRoutine stub = {.count = LearningStub, .countSample = nullptr};
  learnedCalls = 0;
  const RoundsResult result = RunRounds({&stub, 1}, data, 7, 2);
  ASSERT_EQ(result.learning.size(), 1u);
  ASSERT_EQ(result.learning[0].size(), 2u);
  for (const LearningCurve& curve : result.learning[0]) {
    ASSERT_TRUE(curve.first && curve.calls2to10 && curve.calls10to50 && curve.calls500to1000 &&
                curve.last1000);
  }
  // The first measurement learned: ratios of 3 and 10 in work, of which only the order is
  // asserted, not a time.
  const LearningCurve& first = result.learning[0][0];
  EXPECT_GT(*first.first, *first.calls2to10);
  EXPECT_GT(*first.calls2to10, *first.last1000);
  EXPECT_GT(*first.calls2to10, *first.calls500to1000);
  // The stub's count is its call number: calls 2000 and 4000 ended the two measurements.
  EXPECT_EQ(result.byRoutine[0][0].lastCount, 2000u);
  EXPECT_EQ(result.byRoutine[0][1].lastCount, 4000u);
  // The second measurement's first call is cheap: the stub learned once, in the first.
  EXPECT_LT(*result.learning[0][1].first, *result.learning[0][0].first);
}

TEST(CallsWithinBudget, KeepsTheDesignedCallsUntilTheyPassTheBudget) {
  const struct {
    double secondsPerCall;
    uint32_t calls;
  } cases[] = {
      {0, 2000},      {0.5e-6, 2000}, {4.5e-6, 2000},  // 2000 calls in 9 ms: within
      {15e-6, 500},   {135e-6, 50},   {0.7e-3, 10},    // the last 1-2-5 step that fits in 10 ms
      {10.5e-6, 500}, {19.5e-6, 500}, {20.5e-6, 200},  // probes from 10 to 20 us: one step
      {5.5e-6, 1000}, {1.05e-3, 10},  {1.0, 10},       // 2000 just past: the step below; the floor
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallsWithinBudget(c.secondsPerCall), c.calls) << c.secondsPerCall << " s per call";
  }
}

TEST(CallsChoiceFor, NamesTheOtherStepOfACostNearAnEdge) {
  const struct {
    double secondsPerCall;
    uint32_t calls, otherCalls;
  } cases[] = {
      {0.5e-6, 2000, 0},     // far within: every run keeps the designed calls
      {0.35e-3, 20, 0},      // 20 calls take 7 ms, 50 would take 17.5: 25% either way stays at 20
      {0.45e-3, 20, 10},     // 20 calls take 9 ms: a slower probe would keep 10
      {0.55e-3, 10, 20},     // 20 calls would take 11 ms: a faster probe (0.44 ms) keeps 20
      {9e-6, 1000, 500},     // 1000 calls in 9 ms: a slower probe would keep 500
      {4.5e-6, 2000, 1000},  // the designed calls in 9 ms: a slower probe would pass the budget
  };
  for (const auto& c : cases) {
    const CallsChoice choice = CallsChoiceFor(c.secondsPerCall);
    EXPECT_EQ(choice.calls, c.calls) << c.secondsPerCall;
    EXPECT_EQ(choice.otherCalls, c.otherCalls) << c.secondsPerCall;
  }
}

// Fake systems for pinning: one that refuses, one that cannot say where the thread runs, one
// that accepts and records what it was asked to restore.
int32_t OnProcessor3() {
  return 3;
}
int32_t Nowhere() {
  return -1;
}
bool Refuse(uint32_t, platform::ThreadAffinity&, const char*& reason) {
  reason = "not permitted here";
  return false;
}
uint32_t pinnedTo = 0, restored = 0;
bool Accept(uint32_t processor, platform::ThreadAffinity& saved, const char*&) {
  pinnedTo = processor;
  saved.words[0] = 0xF0;
  return true;
}
void Restore(const platform::ThreadAffinity& saved) {
  restored = static_cast<uint32_t>(saved.words[0]);
}

TEST(Pinning, FallsBackToAnUnpinnedRunWhenRefused) {
  const struct {
    const char* what;
    AffinityCalls calls;
    bool pinned;
    const char* refusal;
  } cases[] = {
      {"refused", {OnProcessor3, Refuse, Restore}, false, "not permitted here"},
      {"processor unknown",
       {Nowhere, Accept, Restore},
       false,
       "the system does not say which processor the thread runs on"},
      {"accepted", {OnProcessor3, Accept, Restore}, true, ""},
  };
  for (const auto& c : cases) {
    pinnedTo = restored = 0;
    const Pin pin = PinToCurrentProcessor(c.calls);
    EXPECT_EQ(pin.record.pinned, c.pinned) << c.what;
    EXPECT_EQ(pin.record.refusal, c.refusal) << c.what;
    Unpin(pin, c.calls);
    EXPECT_EQ(restored, c.pinned ? 0xF0u : 0u) << c.what << ": restores only what it changed";
    if (c.pinned) {
      EXPECT_EQ(pinnedTo, 3u) << c.what;
    }
  }
}

TEST(Pinning, PinsAndRestoresOnThisSystem) {
  // Pinning may be refused (a container's policy); either way the run must go on and be able to
  // unpin, and the thread must end with the processors it started with.
  platform::ThreadAffinity before = {}, after = {};
  ASSERT_TRUE(platform::ReadThreadAffinity(before));
  const Pin pin = PinToCurrentProcessor();
  if (pin.record.pinned) {
    EXPECT_EQ(platform::CurrentProcessor(), pin.record.processor);
  } else {
    EXPECT_FALSE(pin.record.refusal.empty());
  }
  Unpin(pin);
  ASSERT_TRUE(platform::ReadThreadAffinity(after));
  EXPECT_TRUE(std::equal(std::begin(before.words), std::end(before.words), std::begin(after.words)))
      << "the thread's mask after Unpin is not the one it had";
}

uint32_t CountBytes(const uint8_t*, uint32_t length) {
  return length;
}

TEST(Pinning, APinnedMeasurementDoesNotMigrate) {
  static const uint8_t data[16] = {};
  const Pin pin = PinToCurrentProcessor();
  if (!pin.record.pinned) GTEST_SKIP() << "pinning refused: " << pin.record.refusal;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Measure(CountBytes, data, 7).migrated) << i;
  Unpin(pin);
}

}  // namespace
