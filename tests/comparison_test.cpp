// --compare's reading of a saved run: the JSON round trip of a run in rounds, and the files it
// must refuse, each with its reason.
#include "results/comparison.h"

#include <gtest/gtest.h>

#include "export/json_output.h"
#include "export/json_reader.h"

namespace {

RunRecord RecordInRounds() {
  RunRecord record;
  record.sampleSize = 999000;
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
  // Compared with itself, nothing changed; one process a side carries no verdict.
  for (const ComparisonRow& row : CompareRuns("f.json", *read, now).rows) {
    EXPECT_EQ(row.verdict, Verdict::kNoVerdict) << row.name;
    EXPECT_DOUBLE_EQ(row.oldMedian, row.newMedian) << row.name;
  }
}

TEST(SavedRun, RefusesWhatIsNotALinebenchRun) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;  // the start of the error
  } cases[] = {
      {"not JSON", "Hit any key\r\n", "not a linebench JSON file: it is not JSON"},
      {"JSON of something else", R"({"name": "x"})", "not a linebench JSON file: no \"schema\""},
      {"an array", "[1, 2]", "not a linebench JSON file"},
      {"the first schema, without rounds", R"({"schema": "linebench-run-1"})",
       "schema linebench-run-1, not linebench-run-2"},
      {"a run that timed nothing",
       R"({"schema": "linebench-run-2", "build": {"version": "1", "commit": "", "compiler": "g",
           "counterFlags": ""}, "sample": {"size": null}})",
       "a run that timed nothing"},
      {"a field of the wrong type", R"({"schema": "linebench-run-2", "build": {"version": 1}})",
       "not a linebench-run-2 file as this version writes it"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadSavedRun(c.text, error)) << c.what;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
  }
}

}  // namespace
