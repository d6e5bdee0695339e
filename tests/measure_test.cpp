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
#include "peers/peers.h"

namespace {

// Fake chains: ticks for `passes` passes at a known core-to-tick ratio, plus a fixed cost that
// the N/2N difference must remove, plus a little deterministic jitter.
constexpr double kRatio = 1.18;
uint32_t fakeCalls = 0;

uint64_t SteadyChain(uint32_t passes) {
  return 5000 + static_cast<uint64_t>(passes * kAddsPerPass / kRatio);
}

uint64_t JitteryChain(uint32_t passes) {
  const uint64_t jitter[] = {0, 40, 13, 77, 5, 61, 29};
  return 90000 + static_cast<uint64_t>(passes * kAddsPerPass / kRatio) + jitter[fakeCalls++ % 7];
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
  const std::optional<double> steady = CalibrateCoreClock(SteadyChain);
  ASSERT_TRUE(steady);
  EXPECT_NEAR(*steady, kRatio, 1e-3);
  const std::optional<double> jittery = CalibrateCoreClock(JitteryChain);
  ASSERT_TRUE(jittery);
  EXPECT_NEAR(*jittery, kRatio, 0.01);
}

TEST(CalibrateCoreClock, GivesUpWhenTheEstimatesNeverAgree) {
  fakeCalls = 0;
  EXPECT_FALSE(CalibrateCoreClock(SwitchingChain));
  EXPECT_FALSE(CalibrateCoreClock(StoppedChain));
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
  static const uint8_t data[16] = {};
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
  static const uint8_t data[16] = {};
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

// Spins until the clock has moved on by a millisecond: a routine that costs at least that.
uint32_t AtLeastAMillisecond(const uint8_t*, uint32_t) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
  }
  return 0;
}

TEST(ChooseCalls, GivesASlowRoutineTheCallsOfItsBudget) {
  static const uint8_t data[16] = {};
  // At 1 ms or more a call, 20 ms hold at most 20 calls, whatever else the machine does (a busy
  // machine only makes the calls slower, and fewer); never fewer than the floor.
  const uint32_t calls =
      ChooseCalls({.count = AtLeastAMillisecond, .countSample = nullptr}, data, 7);
  EXPECT_LE(calls, 20u);
  EXPECT_GE(calls, kMinimumCalls);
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
  static const uint8_t data[16] = {};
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

TEST(CallsWithinBudget, KeepsTheDesignedCallsUntilTheyPassTheBudget) {
  const struct {
    double secondsPerCall;
    uint32_t calls;
  } cases[] = {
      {0, 2000},    {1e-6, 2000}, {9e-6, 2000},  // 2000 calls in 18 ms: within
      {30e-6, 667}, {270e-6, 75}, {1.4e-3, 15},  // enough for 20 ms, rounded up
      {2.1e-3, 10}, {1.0, 10},                   // never below the floor
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallsWithinBudget(c.secondsPerCall), c.calls) << c.secondsPerCall << " s per call";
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
