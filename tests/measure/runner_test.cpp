// The runner's switch from the plan's mode to its unit: what each mode measures into the record,
// what it tells the observer, and the comparison it hands on, on a small sample file.
#include "measure/runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "harness/contestants.h"
#include "platform/files.h"

namespace {

// Counts what the runner told it.
struct CountingObserver : RunObserver {
  int rounds = 0, processes = 0, ended = 0, sweeps = 0;
  void RoundStarting(const RoundsProgress&) override { ++rounds; }
  void ProcessStarting(uint32_t, uint32_t, bool) override { ++processes; }
  void MeasuringEnded() override { ++ended; }
  void SweepPlanned(const RunRecord&) override { ++sweeps; }
};

// The saved run that the fake reader hands back: one of this size, or none with a reason.
uint32_t savedSize = 0;
std::optional<SavedRun> ReadSaved(const std::string&, std::string& reason) {
  if (savedSize == 0) {
    reason = "not a linebench run";
    return std::nullopt;
  }
  SavedRun saved;
  saved.sampleSize = savedSize;
  return saved;
}

bool ReadNoProcess(const std::string&, ProcessRecord&, std::string& reason) {
  reason = "no processes in this test";
  return false;
}

const RunReaders kReaders = {ReadSaved, ReadNoProcess};

// A CR LF text of 1024 lines, 3 whole blocks of orenv_CountFileLines (which counts the sample
// rounded to its nearest block), in a file of its own; removed with the fixture.
class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string text, reason;
    for (int i = 0; i < 1024; ++i) text += "line\r\n";
    ASSERT_TRUE(WriteFile(path_, text, reason)) << reason;
    size_ = static_cast<uint32_t>(text.size());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  // A name of its own per test and per run: ctest runs the cases side by side, and other trees'
  // suites may share the temporary directory.
  const std::string path_ = testing::TempDir() + "runner_test_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                            std::to_string(std::random_device{}()) + ".txt";
  uint32_t size_ = 0;
};

TEST_F(RunnerTest, RunsTheModeThePlanNamesAndTellsTheObserver) {
  const struct {
    const char* what;
    RunMode mode;
    uint32_t rounds;
    bool missingSample;
    int status;
    size_t measurements;  // per contestant
    int roundsTold, ended;
  } cases[] = {
      {"designed", RunMode::kDesigned, 1, false, 0, 1, 0, 0},
      {"rounds", RunMode::kRounds, 3, false, 0, 3, 3 * static_cast<int>(kContestantCount), 1},
      {"a named sample that is missing", RunMode::kRounds, 3, true, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    RunPlan plan;
    plan.mode = c.mode;
    plan.rounds = c.rounds;
    plan.samplePath = c.missingSample ? path_ + ".missing" : path_;
    Runner runner(plan, kReaders);
    ASSERT_EQ(runner.CheckBeforeRun(), -1) << c.what;
    RunRecord record = runner.StartRecord();
    EXPECT_EQ(record.repeat, c.rounds) << c.what;
    CountingObserver observer;
    const RunOutcome outcome = runner.Run(record, observer);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.measured, c.status == 0) << c.what;
    EXPECT_EQ(outcome.ComparisonOrNull(), nullptr) << c.what;
    EXPECT_EQ(record.sampleError.empty(), c.status == 0) << c.what;
    for (const RoutineRecord& r : record.contestants) {
      EXPECT_EQ(r.cyclesPerCall.size(), c.measurements) << c.what << ": " << r.routine;
      if (c.measurements > 0) {
        EXPECT_EQ(r.count, 1024u) << c.what << ": " << r.routine;
      }
    }
    EXPECT_EQ(observer.rounds, c.roundsTold) << c.what;
    EXPECT_EQ(observer.ended, c.ended) << c.what;
    EXPECT_EQ(observer.processes + observer.sweeps, 0) << c.what;
  }
}

TEST_F(RunnerTest, ChecksTheSavedRunBeforeAndComparesWithItAfter) {
  const struct {
    const char* what;
    uint32_t extra;  // the saved run's sample size less this one's
    bool isRun;      // else the file is not a run
    int check;
  } cases[] = {
      {"not a run", 0, false, 2},
      {"another sample size", 1, true, 2},
      {"the same sample size", 0, true, -1},
  };
  for (const auto& c : cases) {
    savedSize = c.isRun ? size_ + c.extra : 0;
    RunPlan plan;
    plan.samplePath = path_;
    plan.comparePath = "old.json";
    Runner runner(plan, kReaders);
    ASSERT_EQ(runner.CheckBeforeRun(), c.check) << c.what;
    if (c.check != -1) continue;
    RunRecord record = runner.StartRecord();
    CountingObserver observer;
    const RunOutcome outcome = runner.Run(record, observer);
    ASSERT_NE(outcome.ComparisonOrNull(), nullptr) << c.what;
    EXPECT_EQ(outcome.comparison->path, "old.json") << c.what;
  }
  savedSize = 0;
}

}  // namespace
