// --compare: a saved run's JSON round trip with its rounds, the sample checks that refuse a run of
// another text, and the comparison of a run with itself. The files the reader refuses are in
// saved_run_reader_test.cpp.
#include "results/comparison.h"

#include <gtest/gtest.h>

#include "export/csv.h"
#include "export/json_writer.h"
#include "export/markdown.h"
#include "record/saved_run_reader.h"

namespace {

// Builds three timed routines and one skipped peer over three rounds. Both the JSON round trip and
// the CSV and Markdown test start from this record, so changing a figure or the number of rounds
// here changes what both expect.
RunRecord RecordInRounds() {
  RunRecord record;
  record.sampleSize = 999000;
  // The hash is odd and larger than 2^53, so a double cannot hold it exactly. A writer or reader
  // that passed it through a floating-point JSON number would change its last digits and fail the
  // round trip.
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
    // The shift divides by 1024 and drops the remainder: 52000 becomes 50.
    for (int64_t c : cycles) r.kilocycles.push_back(static_cast<int32_t>(c >> 10));
    // One flag per round, so this list must stay as long as the cycle lists passed in below. The
    // middle round counts as migrated for every timed routine.
    r.migrated = {false, true, false};
    return r;
  };
  record.contestants.push_back(routine("first", true, false, {52000, 51000, 53500}));
  record.contestants.push_back(routine("second", true, false, {140000, 150000, 145000}));
  record.peers.push_back(routine("ceiling", false, true, {50000, 49000, 52000}));
  // A skipped routine carries a reason and no cycles. It is here to show that the saved form
  // leaves it out: four routines go in and three come back.
  RoutineRecord skipped;
  skipped.routine = "wide";
  skipped.skipped = "not here";
  record.peers.push_back(skipped);
  for (uint32_t round = 0; round < 3; ++round) {
    // Each round starts one routine later than the last: 0 1 2, then 1 2 0, then 2 0 1. The 1.2 is
    // the calibration of the round.
    record.rounds.push_back({{round % 3, (round + 1) % 3, (round + 2) % 3}, 1.2});
  }
  return record;
}

TEST(SavedRun, SurvivesTheJsonRoundTrip) {
  const RunRecord record = RecordInRounds();
  std::string error;
  const std::optional<SavedRun> read = ReadSavedRun(RunRecordJson(record), error);
  ASSERT_TRUE(read) << error;
  // SavedRunOf reaches the same type straight from the record, without JSON. Comparing the two
  // paths shows what the text form loses, with no need to repeat each expected value here.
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
  // The size assertion above has to come first, because the loop indexes the run that was read by
  // the count of the other one.
  for (size_t i = 0; i < now.routines.size(); ++i) {
    EXPECT_EQ(read->routines[i].name, now.routines[i].name);
    EXPECT_EQ(read->routines[i].loadCeiling, now.routines[i].loadCeiling);
    EXPECT_EQ(read->routines[i].cyclesPerCall, now.routines[i].cyclesPerCall);
    // Each routine has one multiple per round, the ceiling itself included. Asserting the size
    // keeps the inner loop within bounds.
    ASSERT_EQ(read->routines[i].ceilingMultiples.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(read->routines[i].ceilingMultiples[k], now.routines[i].ceilingMultiples[k]);
    }
  }
  // Compared with itself, nothing changed; but three rounds a side give no interval, so the
  // verdict is unknown, not "no change".
  for (const ComparisonRow& row : CompareRuns("f.json", *read, now).rows) {
    EXPECT_EQ(row.verdict, Verdict::kCantTell) << row.name;
    EXPECT_DOUBLE_EQ(row.base, row.changed) << row.name;
  }
}

TEST(SampleMismatch, RefusesAnotherSizeOrAnotherTextButNotAnOlderFileOfTheSameSize) {
  const SampleFacts facts = {0x00000000000000ffu, 10, 12};
  SavedRun saved;
  saved.sampleSize = 500;
  saved.sample = facts;
  // The copy is taken after the facts are set and then loses them, so the two runs differ in
  // nothing but the facts. It stands for a file saved without a hash.
  SavedRun older = saved;
  older.sample.reset();
  const struct {
    const char* what;
    // A reference, so saved and older must be complete before the table is built and must not
    // change while the loop runs.
    const SavedRun& saved;
    uint64_t size;
    // The facts of the sample at hand, as opposed to those in the saved run. The row with 0xff and
    // no CR LF pairs shows that an equal hash is not enough: the line end counts are compared too.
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
    // The empty reason needs a branch of its own. Every string starts with the empty string, so
    // the prefix test below would pass for a run that was wrongly refused.
    if (*c.reason == 0) {
      EXPECT_EQ(reason, "") << c.what;
    } else {
      // With a start position of 0, rfind can match only at the very beginning, which makes this a
      // prefix test. It lets a row give just the opening words of a long reason.
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    }
  }
  EXPECT_EQ(SampleMismatch(saved, 500, nullptr), "") << "facts not known here: the size alone";
  // The flag tells a reader of the comparison whether the text itself was checked or only its
  // size. One side without facts is enough to clear it.
  EXPECT_TRUE(CompareRuns("f.json", saved, saved).sampleHashChecked);
  EXPECT_FALSE(CompareRuns("f.json", older, saved).sampleHashChecked);
}

// A saved run of one routine: `rounds` rounds (in `processes` processes) around `cycles` per call.
SavedRun RunOfRounds(size_t rounds, uint32_t processes, double cycles) {
  // The fields are set by position, so a change to the order of SavedRoutine's fields changes what
  // these values mean. The lists that matter are filled by name below.
  SavedRoutine routine{"first", false, false, {}, {}, {}, {}};
  // The rounds climb in steps of 1% and start again after five: for 1000 cycles they are 1000,
  // 1010, 1020, 1030, 1040, then 1000 again. The rounds thus differ as real ones do, but the
  // result is the same on each run.
  for (size_t i = 0; i < rounds; ++i)
    routine.cyclesPerCall.push_back(cycles * (1 + 0.01 * (i % 5)));
  // A run of one process gets no process figures, which leaves the comparison only its rounds to
  // work with.
  if (processes >= 2) {
    for (uint32_t p = 0; p < processes; ++p)
      routine.processCycles.push_back(cycles * (1 + 0.01 * p));
  }
  SavedRun run;
  // The routine is copied into the run here, so its lists must be filled before this line.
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
    // Kept apart from the verdict because an interval does not bring a verdict with it: 4 rounds
    // against 4 have an interval well away from zero and still end in can't tell.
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
      // Between processes, but of two invocations with no peers to read the machine's movement.
      {"3 processes of one round a side", RunOfRounds(3, 3, 1000), RunOfRounds(3, 3, 1300), true,
       Verdict::kCantTell},
  };
  for (const auto& c : cases) {
    const Comparison comparison = CompareRuns("f.json", c.old, c.now);
    // Fatal, since the next line takes the first row without looking.
    ASSERT_EQ(comparison.rows.size(), 1u) << c.what;
    const ComparisonRow& row = comparison.rows[0];
    EXPECT_EQ(row.shift.has_value(), c.interval) << c.what;
    EXPECT_EQ(row.verdict, c.verdict) << c.what;
    if (row.shift) {
      // The bound of 20 leaves room below the closest figures of the two sides. With 4 rounds they
      // are 1300 and 1030, still 26% apart; with 3 processes, 1300 and 1020, or 27%.
      EXPECT_GT(row.shift->low, 20) << c.what;
    }
  }
}
// Two saved runs of 5 processes: a contestant, the load ceiling and the given controls, each side's
// process medians a tight spread around the figure times its factor.
SavedRun InvocationOf(double contestant, const std::vector<double>& controls) {
  const auto processes = [](double figure) {
    std::vector<double> medians;
    // The factors lie evenly around 1, so the median of the five is the figure itself. They differ
    // by at most 2%, which keeps the intervals narrow.
    for (const double spread : {1.0, 1.01, 0.99, 1.005, 0.995}) medians.push_back(figure * spread);
    return medians;
  };
  SavedRun run;
  run.sampleSize = 1000;
  run.processes = 5;
  // The contestant comes first and the ceiling second, and the test below relies on that order
  // when it reads rows 0 and 1. The 2, 50000 and 3 cancel out between two runs; only the factors
  // passed in decide the change.
  SavedRoutine first{"first", false, false, {}, {}, {}, processes(2 * contestant)};
  SavedRoutine ceiling{"ceiling", true, false, {}, {}, processes(50000 * contestant), {}};
  run.routines = {first, ceiling};
  for (size_t i = 0; i < controls.size(); ++i) {
    // The true marks the routine as a control, which neither the contestant nor the ceiling is.
    run.routines.push_back(SavedRoutine{
        "peer" + std::to_string(i), false, true, {}, {}, {}, processes(3 * controls[i])});
  }
  return run;
}

TEST(Comparison, AcrossInvocationsReadsEachChangeAgainstTheControls) {
  const struct {
    const char* what;
    double contestant;
    std::vector<double> controls;
    Verdict verdict;
    // The new factor is divided by the controls': 1.3 / 1.1 is 1.1818, or 18.18%. For the
    // scattered controls the geometric mean is about 1.0885, and 1.1 / 1.0885 gives about 1%;
    // their plain mean of 1.1 would give 0 and miss the tolerance of 0.5.
    double percent;  // the change over the controls'
  } cases[] = {
      {"the machine moved everything 10%", 1.1, {1.1, 1.1, 1.1, 1.1}, Verdict::kNoChange, 0},
      {"30% while the machine moved 10%", 1.3, {1.1, 1.1, 1.1, 1.1}, Verdict::kSlower, 18.18},
      {"10% faster on a still machine", 0.9, {1.0, 1.0, 1.0, 1.0}, Verdict::kFaster, -10},
      {"controls that scatter leave it open", 1.1, {1.0, 1.2, 0.9, 1.3}, Verdict::kCantTell, 1},
      {"two controls are too few", 1.3, {1.0, 1.0}, Verdict::kCantTell, 30},
  };
  for (const auto& c : cases) {
    // The old run has as many controls as the new one, all at factor 1, so the factors in the
    // table are the whole change.
    const std::vector<double> still(c.controls.size(), 1.0);
    const Comparison comparison =
        CompareRuns("old.json", InvocationOf(1, still), InvocationOf(c.contestant, c.controls));
    ASSERT_EQ(comparison.basis, ComparisonBasis::kInvocations) << c.what;
    const ComparisonRow& row = comparison.rows[0];
    EXPECT_EQ(row.verdict, c.verdict) << c.what << ": " << RowSentence(comparison, row);
    EXPECT_NEAR(row.shift->percent, c.percent, 0.5) << c.what;
    // With too few controls the movement of the machine is not known, so no figure for it may
    // appear. The change of 30% is still shown, but without a verdict.
    EXPECT_EQ(comparison.machinePercent.has_value(), c.controls.size() >= kMinControls) << c.what;
    // The load ceiling in kilocycles has no controls on its scale: never a verdict.
    EXPECT_EQ(comparison.rows[1].verdict, Verdict::kCantTell) << c.what;
  }
}

TEST(Comparison, WordsEachRowInOneSentence) {
  Comparison c;
  c.baseName = "this build";
  c.changedName = "OTHER";
  // The basis picks the unit in the sentences, here "processes a side".
  c.basis = ComparisonBasis::kProcesses;
  const struct {
    ComparisonRow row;
    // The number of processes on each side. The 15 more in the third case fits an interval that
    // narrows with the square root of their number: its half-width of 12 must fall to 6 to clear
    // zero, which takes four times 5, or 20 processes.
    unsigned units;
    const char* sentence;
  } cases[] = {
      {{"getlines", true, false, 2, 2.1, ShiftEstimate{6.1, 3.0, 9.3}, Verdict::kCantTell,
        std::nullopt},
       5,
       "getlines: slower: getlines in OTHER is 6.1% slower than in this build (95% 3.0 to 9.3%)"},
      {{"getlines", true, false, 2, 2, ShiftEstimate{0.3, -1.1, 1.5}, Verdict::kCantTell,
        std::nullopt},
       5,
       "getlines: no change: getlines in OTHER is 0.3% slower than in this build (95% 1.1% "
       "faster to 1.5% slower), within the 2% threshold"},
      {{"getlines", true, false, 2, 2, ShiftEstimate{6, -6, 18}, Verdict::kCantTell, std::nullopt},
       5,
       "getlines: can't tell: getlines in OTHER is 6.0% slower than in this build (95% 6.0% "
       "faster to 18.0% slower); needs about 15 more processes a side"},
      {{"getlines", true, false, 2, 2, std::nullopt, Verdict::kCantTell, std::nullopt},
       5,
       "getlines: can't tell: too few rounds for an interval (4 a side)"},
  };
  for (const auto& t : cases) {
    // DecideRow writes the verdict into the row, and the table is const, so each case works on a
    // copy. Every row starts as can't tell; the first two get their slower and no change from
    // DecideRow, by the interval against the 2% threshold.
    ComparisonRow row = t.row;
    DecideRow(row, t.units);
    EXPECT_EQ(RowSentence(c, row), t.sentence);
  }
}

TEST(Comparison, ReachesTheCsvAndTheMarkdownInTheSameWords) {
  const RunRecord record = RecordInRounds();
  const Comparison c = CompareRuns("old.json", SavedRunOf(record), SavedRunOf(record));
  const std::string csv = RunRecordCsv(record, &c);
  // The header is cut out at the first line end, so that the search cannot match in a data row.
  const std::string header = csv.substr(0, csv.find("\r\n"));
  EXPECT_NE(
      header.find(",unseen_unstable,compared_with,change_percent,change_low_95,change_high_95,"
                  "verdict,change_sentence"),
      std::string::npos)
      << header;
  // Three rounds a side: no interval, so empty change fields and can't tell.
  EXPECT_NE(csv.find(",old.json,,,,can't tell,first: can't tell: too few rounds for an interval "
                     "(4 a side)\r\n"),
            std::string::npos)
      << csv;
  // Without a comparison the columns are left out altogether, not written empty.
  EXPECT_EQ(RunRecordCsv(record).find("compared_with"), std::string::npos);
  const std::string md = RunRecordMarkdown(record, &c);
  EXPECT_NE(md.find("### Compared with old.json\n"), std::string::npos) << md;
  EXPECT_NE(md.find("| first | x ceiling | "), std::string::npos) << md;
  EXPECT_NE(md.find("- first: can't tell: too few rounds for an interval (4 a side)\n"),
            std::string::npos)
      << md;
}

}  // namespace
