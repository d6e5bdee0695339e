// --compare: a saved run's JSON round trip with its rounds, the sample checks that refuse a run of
// another text, and the comparison of a run with itself. The files the reader refuses are in
// saved_run_reader_test.cpp.
#include "results/comparison.h"

#include <gtest/gtest.h>

#include "export/json_writer.h"
#include "record/saved_run_reader.h"

namespace {

RunRecord RecordInRounds() {
  RunRecord record;
  record.sampleSize = 999000;
  record.sampleFacts = SampleFacts{0x0123456789abcdefu, 998, 1000};
  record.repeat = 3;
  record.callsPerMeasurement = 2000;
  const auto routine = [](const char* name, bool contestant, bool ceiling,
                          std::vector<int64_t> cycles) {
    RoutineRecord r;
    r.routine = name;
    r.contestant = contestant;
    r.loadCeiling = ceiling;
    r.unit = ceiling ? "loads" : "lines";
    r.callsPerMeasurement = 2000;
    r.cyclesPerCall = cycles;
    for (int64_t c : cycles) r.kilocycles.push_back(static_cast<int32_t>(c >> 10));
    r.migrated = {false, true, false};
    return r;
  };
  record.contestants.push_back(routine("first", true, false, {52000, 51000, 53500}));
  record.contestants.push_back(routine("second", true, false, {140000, 150000, 145000}));
  record.peers.push_back(routine("ceiling", false, true, {50000, 49000, 52000}));
  RoutineRecord skipped;
  skipped.routine = "wide";
  skipped.skipped = "not here";
  record.peers.push_back(skipped);
  for (uint32_t round = 0; round < 3; ++round) {
    record.rounds.push_back({{round % 3, (round + 1) % 3, (round + 2) % 3}, 1.2});
  }
  return record;
}

TEST(SavedRun, SurvivesTheJsonRoundTrip) {
  const RunRecord record = RecordInRounds();
  std::string error;
  const std::optional<SavedRun> read = ReadSavedRun(RunRecordJson(record), error);
  ASSERT_TRUE(read) << error;
  const SavedRun now = SavedRunOf(record);
  EXPECT_EQ(read->version, now.version);
  EXPECT_EQ(read->compiler, now.compiler);
  EXPECT_EQ(read->counterFlags, now.counterFlags);
  EXPECT_EQ(read->sampleSize, 999000u);
  ASSERT_TRUE(read->sample);
  EXPECT_EQ(read->sample->fnv1a64, 0x0123456789abcdefu);
  EXPECT_EQ(read->sample->crLfPairs, 998u);
  EXPECT_EQ(read->sample->lfBytes, 1000u);
  ASSERT_EQ(read->routines.size(), 3u) << "the skipped peer has no rounds";
  for (size_t i = 0; i < now.routines.size(); ++i) {
    EXPECT_EQ(read->routines[i].name, now.routines[i].name);
    EXPECT_EQ(read->routines[i].loadCeiling, now.routines[i].loadCeiling);
    EXPECT_EQ(read->routines[i].cyclesPerCall, now.routines[i].cyclesPerCall);
    ASSERT_EQ(read->routines[i].ceilingMultiples.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(read->routines[i].ceilingMultiples[k], now.routines[i].ceilingMultiples[k]);
    }
  }
  // Compared with itself, nothing changed; but three rounds a side give no interval, so the
  // verdict is unknown, not "no change".
  for (const ComparisonRow& row : CompareRuns("f.json", *read, now).rows) {
    EXPECT_EQ(row.verdict, Verdict::kCantTell) << row.name;
    EXPECT_DOUBLE_EQ(row.oldMedian, row.newMedian) << row.name;
  }
}

TEST(SampleMismatch, RefusesAnotherSizeOrAnotherTextButNotAnOlderFileOfTheSameSize) {
  const SampleFacts facts = {0x00000000000000ffu, 10, 12};
  SavedRun saved;
  saved.sampleSize = 500;
  saved.sample = facts;
  SavedRun older = saved;
  older.sample.reset();
  const struct {
    const char* what;
    const SavedRun& saved;
    uint64_t size;
    SampleFacts facts;
    const char* reason;  // empty when the runs may be compared
  } cases[] = {
      {"the same text", saved, 500, facts, ""},
      {"another size", saved, 501, facts,
       "it comes from another sample size (500 bytes; this "
       "sample has 501)"},
      {"another text, same line ends",
       saved,
       500,
       {0x1ff, 10, 12},
       "it comes from another text of the same size (10 CR LF pairs, 12 LF bytes, FNV-1a 64 hash "
       "00000000000000ff; this sample has 10 CR LF pairs, 12 LF bytes, FNV-1a 64 hash "
       "00000000000001ff)"},
      {"the same hash, other line ends (a slip, not a collision)",
       saved,
       500,
       {0xff, 0, 12},
       "it comes from another text of the same size (10 CR LF pairs"},
      {"a file without the hash: the size alone", older, 500, {0x1ff, 0, 0}, ""},
      {"a file without the hash, another size", older, 499, facts,
       "it comes from another sample size"},
  };
  for (const auto& c : cases) {
    const std::string reason = SampleMismatch(c.saved, c.size, &c.facts);
    if (*c.reason == 0) {
      EXPECT_EQ(reason, "") << c.what;
    } else {
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    }
  }
  EXPECT_EQ(SampleMismatch(saved, 500, nullptr), "") << "facts not known here: the size alone";
  EXPECT_TRUE(CompareRuns("f.json", saved, saved).sampleHashChecked);
  EXPECT_FALSE(CompareRuns("f.json", older, saved).sampleHashChecked);
}

// A saved run of one routine: `rounds` rounds (in `processes` processes) around `cycles` per call.
SavedRun RunOfRounds(size_t rounds, uint32_t processes, double cycles) {
  SavedRoutine routine{"first", false, {}, {}, {}, {}};
  for (size_t i = 0; i < rounds; ++i)
    routine.cyclesPerCall.push_back(cycles * (1 + 0.01 * (i % 5)));
  if (processes >= 2) {
    for (uint32_t p = 0; p < processes; ++p)
      routine.processCycles.push_back(cycles * (1 + 0.01 * p));
  }
  SavedRun run;
  run.routines = {routine};
  run.processes = processes;
  return run;
}

// The change has an interval only with 4 rounds or more on each side, whatever the other side
// holds (between processes, 3 processes a side, the fewest a verdict is given for). The new side
// is 30% slower in every case, so an interval, where one is given, lies well away from zero.
TEST(Comparison, GivesAnIntervalOnlyWithFourRoundsOnEachSide) {
  const struct {
    const char* what;
    SavedRun old, now;
    bool interval;
    Verdict verdict;
  } cases[] = {
      {"one new round against a save of 5 processes of 11 rounds", RunOfRounds(55, 5, 1000),
       RunOfRounds(1, 1, 1300), false, Verdict::kCantTell},
      {"one round against one round", RunOfRounds(1, 1, 1000), RunOfRounds(1, 1, 1300), false,
       Verdict::kCantTell},
      {"3 rounds against 5", RunOfRounds(3, 1, 1000), RunOfRounds(5, 1, 1300), false,
       Verdict::kCantTell},
      {"4 rounds against 4", RunOfRounds(4, 1, 1000), RunOfRounds(4, 1, 1300), true,
       Verdict::kCantTell},
      {"3 processes of one round a side", RunOfRounds(3, 3, 1000), RunOfRounds(3, 3, 1300), true,
       Verdict::kSlower},
  };
  for (const auto& c : cases) {
    const Comparison comparison = CompareRuns("f.json", c.old, c.now);
    ASSERT_EQ(comparison.rows.size(), 1u) << c.what;
    const ComparisonRow& row = comparison.rows[0];
    EXPECT_EQ(row.shift.has_value(), c.interval) << c.what;
    EXPECT_EQ(row.verdict, c.verdict) << c.what;
    if (row.shift) {
      EXPECT_GT(row.shift->low, 20) << c.what;
    }
  }
}
}  // namespace
