// --unseen with --compare and --against: the unseen figures of a saved run and of a child's record
// read back, the comparison of the two sides' unseen figures with the same verdicts as the
// learned ones, the refusal to compare with a side that has none, and that comparison in the
// JSON, CSV, Markdown and the rows' verdict column.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "export/csv.h"
#include "export/json_writer.h"
#include "export/markdown.h"
#include "record/saved_run_reader.h"
#include "report/report_rows.h"
#include "results/comparison.h"
#include "results/figures.h"
#include "routine_fixture.h"

namespace {

// A saved run of 3 processes as --json writes one, cut to the keys the reader takes: a contestant
// with unseen figures, the load ceiling with them, and a peer without (null).
constexpr char kSavedUnseenRun[] = R"({
  "schema": "linebench-run-2",
  "build": {"version": "1.1.0", "commit": "abc1234", "compiler": "g", "counterFlags": ""},
  "processor": {"line": "a processor"},
  "sample": {"size": 4096},
  "contestants": [
    {"name": "first", "cyclesPerCall": [1000, 1010, 990], "loadCeilingMultiples": [1.0, 1.01, 0.99],
     "unseen": {"cyclesPerCall": [7000, 7100, 6900], "loadCeilingMultiples": [5.0, 5.1, 4.9]}}],
  "peers": [
    {"name": "ceiling", "loadCeiling": true, "cyclesPerCall": [1000, 1000, 1000],
     "loadCeilingMultiples": [1, 1, 1],
     "unseen": {"cyclesPerCall": [1400, 1392, 1408], "loadCeilingMultiples": [1, 1, 1]}},
    {"name": "peer", "cyclesPerCall": [3000, 3000, 3000], "loadCeilingMultiples": [3, 3, 3],
     "unseen": null}],
  "processes": [
    {"build": "this", "failure": null, "routines": [
      {"name": "first", "medianCyclesPerCall": 1000, "medianLoadCeilingMultiple": 1.0,
       "unseen": {"medianCyclesPerCall": 7000, "medianLoadCeilingMultiple": 5.0}},
      {"name": "peer", "medianCyclesPerCall": 3000, "medianLoadCeilingMultiple": 3, "unseen": null}]},
    {"build": "this", "failure": "killed by signal 9", "routines": []},
    {"build": "this", "failure": null, "routines": [
      {"name": "first", "medianCyclesPerCall": 1010, "medianLoadCeilingMultiple": 1.01,
       "unseen": {"medianCyclesPerCall": 7100, "medianLoadCeilingMultiple": 5.1}}]}]
})";

TEST(UnseenSavedRun, IsReadFromTheRoutinesAndTheKeptProcesses) {
  std::string error;
  const std::optional<SavedRun> run = ReadSavedRun(kSavedUnseenRun, error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(run->processes, 2u) << "the killed process is not kept";
  ASSERT_EQ(run->routines.size(), 3u);
  ASSERT_EQ(run->unseen.size(), 2u) << "the peer has no unseen figures";
  const SavedRoutine& first = run->unseen[0];
  EXPECT_EQ(first.name, "first");
  EXPECT_EQ(first.cyclesPerCall, (std::vector<double>{7000, 7100, 6900}));
  EXPECT_EQ(first.ceilingMultiples, (std::vector<double>{5.0, 5.1, 4.9}));
  EXPECT_EQ(first.processCycles, (std::vector<double>{7000, 7100}));
  EXPECT_EQ(first.processMultiples, (std::vector<double>{5.0, 5.1}));
  EXPECT_EQ(run->routines[0].processCycles, (std::vector<double>{1000, 1010}));
  EXPECT_TRUE(run->unseen[1].loadCeiling);
  // A file without the unseen keys (before --unseen, or a run without it) has none.
  std::string older = kSavedUnseenRun;
  for (size_t at; (at = older.find("\"unseen\"")) != std::string::npos;)
    older.replace(at, 8, "\"seen\"");
  const std::optional<SavedRun> old = ReadSavedRun(older, error);
  ASSERT_TRUE(old) << error;
  EXPECT_TRUE(old->unseen.empty());
  EXPECT_EQ(old->routines.size(), 3u);
}

// Three rounds around c, 2% apart.
std::vector<int64_t> Rounds(double c) {
  return {std::llround(c * 0.98), std::llround(c), std::llround(c * 1.02)};
}

// routine with unseen measurements of three rounds around `cycles`.
void GiveUnseen(RoutineRecord& routine, double cycles) {
  const RoutineRecord seen = Routine("", false, false, Rounds(cycles));
  routine.unseen.cyclesPerCall = seen.cyclesPerCall;
  routine.unseen.kilocycles = seen.kilocycles;
  routine.unseen.migrated = seen.migrated;
  routine.unseen.count = 7;
}

// A process: the contestant at `learned` times the ceiling's 1000 ticks and, unless `unseen` is
// 0, at `unseen` times the ceiling's unseen 1400; each process 0.1% off the last, so that the
// processes of a side differ a little.
ProcessRecord Process(uint32_t number, bool other, double learned, double unseen) {
  ProcessRecord p;
  p.number = number;
  p.otherBuild = other;
  p.version = "1.1.0";
  p.sampleSize = 4096;
  const double jitter = 1 + 0.001 * number;
  p.routines = {Routine("first", true, false, Rounds(1000 * learned * jitter)),
                Routine("ceiling", false, true, {1000, 1000, 1000})};
  if (unseen > 0) {
    GiveUnseen(p.routines[0], 1400 * unseen * jitter);
    GiveUnseen(p.routines[1], 1400);
  }
  p.rounds = {{{0, 1}, 1.25}, {{1, 0}, 1.25}, {{0, 1}, 1.25}};
  p.pinning = {true, 3, ""};
  return p;
}

// --against with --unseen: 3 processes a side alternating, this build's merged into the routines
// as the processes mode merges them (the unseen measurements too).
RunRecord AgainstRun(double otherLearned, double otherUnseen) {
  std::vector<ProcessRecord> processes;
  for (uint32_t n = 1; n <= 6; ++n) {
    const bool other = n % 2 == 0;
    processes.push_back(Process(n, other, other ? otherLearned : 2.0, other ? otherUnseen : 3.0));
  }
  return RunOf(processes);
}

TEST(UnseenComparison, GivesTheUnseenFiguresVerdictsOfTheirOwn) {
  const struct {
    const char* what;
    double otherLearned, otherUnseen;  // this build: 2.0 and 3.0 times its ceilings
    Verdict learned, unseen;
  } cases[] = {
      {"slower on a text counted once only", 2.0, 3.6, Verdict::kNoChange, Verdict::kSlower},
      {"faster when learned, no change unseen", 1.6, 3.0, Verdict::kFaster, Verdict::kNoChange},
  };
  for (const auto& c : cases) {
    const RunRecord record = AgainstRun(c.otherLearned, c.otherUnseen);
    const Comparison learned = CompareAgainst("other", record);
    const Comparison unseen = CompareUnseenAgainst("other", record);
    ASSERT_EQ(learned.rows.size(), 2u) << c.what;
    ASSERT_EQ(unseen.rows.size(), 2u) << c.what;
    EXPECT_EQ(unseen.basis, ComparisonBasis::kProcesses) << c.what;
    EXPECT_EQ(unseen.cannotCompare, "") << c.what;
    EXPECT_EQ(learned.rows[0].verdict, c.learned) << c.what;
    EXPECT_EQ(unseen.rows[0].verdict, c.unseen)
        << c.what << ": " << RowSentence(unseen, unseen.rows[0]);
    // The unseen figures are multiples of the ceiling's unseen calls, the process medians'.
    EXPECT_TRUE(unseen.rows[0].multiples) << c.what;
    EXPECT_NEAR(unseen.rows[0].base, 3.0 * 1.003, 0.001) << c.what;
    EXPECT_NEAR(unseen.rows[0].changed, c.otherUnseen * 1.004, 0.001) << c.what;
  }
}

TEST(UnseenComparison, SaysWhyItCannotCompareWithASideWithoutUnseenFigures) {
  // --against: a build that took --unseen but wrote no unseen figures.
  const Comparison against = CompareUnseenAgainst("./old", AgainstRun(2.0, 0));
  EXPECT_TRUE(against.rows.empty());
  EXPECT_EQ(against.cannotCompare,
            "./old wrote no figures on a text counted once: its processes were given --unseen, "
            "but its build does not write them");
  // --against: a build that made its unseen texts otherwise, a large sample's lines shuffled
  // where this build counts it in its own order.
  RunRecord otherwise = AgainstRun(2.0, 3.0);
  otherwise.unseenTexts = kUnseenOwnOrderMethod;
  for (ProcessRecord& p : otherwise.processes)
    p.unseenTexts = p.otherBuild ? kUnseenTextsMethod : kUnseenOwnOrderMethod;
  const Comparison differently = CompareUnseenAgainst("./old", otherwise);
  EXPECT_TRUE(differently.rows.empty());
  EXPECT_EQ(differently.cannotCompare,
            std::string("./old made its texts counted once otherwise: ") + kUnseenTextsMethod +
                "; this build: " + kUnseenOwnOrderMethod);
  // --compare: a file saved without --unseen, against this run with it.
  const RunRecord record = AgainstRun(2.0, 3.0);
  const SavedRun now = SavedRunOf(record);
  ASSERT_EQ(now.unseen.size(), 2u);
  SavedRun saved = now;
  saved.unseen.clear();
  const Comparison compared = CompareUnseenRuns("old.json", saved, now);
  EXPECT_TRUE(compared.rows.empty());
  EXPECT_EQ(compared.cannotCompare,
            "old.json holds no figures on a text counted once: it was saved by a run without "
            "--unseen (or by a linebench that did not write them)");
  // With them, the rows of the unseen views, compared as CompareRuns compares runs.
  const Comparison both = CompareUnseenRuns("old.json", now, now);
  EXPECT_EQ(both.cannotCompare, "");
  ASSERT_EQ(both.rows.size(), 2u);
  EXPECT_EQ(both.basis, ComparisonBasis::kInvocations);
  EXPECT_DOUBLE_EQ(both.rows[0].base,
                   CompareRuns("", UnseenView(now), UnseenView(now)).rows[0].base);
}

TEST(UnseenComparison, SurvivesTheJsonOfARunInProcesses) {
  // The saved run of --processes 3 --unseen, read back for --compare: the same unseen process
  // medians as this run's own; a child's record read back with its unseen measurements.
  const RunRecord record = AgainstRun(2.0, 3.0);
  std::string error;
  const std::optional<SavedRun> read = ReadSavedRun(RunRecordJson(record), error);
  ASSERT_TRUE(read) << error;
  const SavedRun now = SavedRunOf(record);
  ASSERT_EQ(read->unseen.size(), now.unseen.size());
  for (size_t i = 0; i < now.unseen.size(); ++i) {
    EXPECT_EQ(read->unseen[i].cyclesPerCall, now.unseen[i].cyclesPerCall);
    EXPECT_EQ(read->unseen[i].processCycles, now.unseen[i].processCycles);
    ASSERT_EQ(read->unseen[i].processMultiples.size(), now.unseen[i].processMultiples.size());
    for (size_t k = 0; k < now.unseen[i].processMultiples.size(); ++k)
      EXPECT_DOUBLE_EQ(read->unseen[i].processMultiples[k], now.unseen[i].processMultiples[k]);
  }
  RunRecord child = AgainstRun(2.0, 3.0);
  child.processes.clear();
  child.unseenTexts = "the sample's lines in a new order";
  ProcessRecord p;
  ASSERT_TRUE(ReadProcessRecord(RunRecordJson(child), p, error)) << error;
  EXPECT_EQ(p.unseenTexts, child.unseenTexts);
  EXPECT_EQ(p.routines[0].unseen.cyclesPerCall, child.contestants[0].unseen.cyclesPerCall);
  EXPECT_EQ(p.routines[0].unseen.kilocycles, child.contestants[0].unseen.kilocycles);
  EXPECT_EQ(p.routines[0].unseen.count, 7u);
}

TEST(UnseenComparison, ReachesEveryOutputBesideTheLearnedOne) {
  const RunRecord record = AgainstRun(2.0, 3.6);
  Comparison c = CompareAgainst("other", record);
  c.unseen = std::make_shared<const Comparison>(CompareUnseenAgainst("other", record));
  const std::string sentence = RowSentence(*c.unseen, c.unseen->rows[0]);
  EXPECT_EQ(sentence.rfind("first: slower: first in other is ", 0), 0u) << sentence;
  // JSON: comparison.unseen, the same object as the comparison's.
  const nlohmann::json doc = nlohmann::json::parse(RunRecordJson(record, &c));
  const nlohmann::json& unseen = doc.at("comparison").at("unseen");
  EXPECT_EQ(unseen.at("rows").at(0).at("verdict"), "slower");
  EXPECT_EQ(unseen.at("rows").at(0).at("sentence"), sentence);
  EXPECT_EQ(unseen.at("basis"), "processes");
  EXPECT_TRUE(unseen.at("cannotCompare").is_null());
  EXPECT_EQ(doc.at("comparison").at("rows").at(0).at("verdict"), "no change");
  // CSV: the unseen change columns after the learned ones.
  const std::string csv = RunRecordCsv(record, &c);
  EXPECT_NE(csv.find(",verdict,change_sentence,unseen_change_percent,unseen_change_low_95,"
                     "unseen_change_high_95,unseen_verdict,unseen_change_sentence\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(",slower," + sentence + "\r\n"), std::string::npos) << csv;
  // Markdown: a second table under its own heading.
  const std::string md = RunRecordMarkdown(record, &c);
  const size_t heading = md.find("#### On a text counted once\n");
  ASSERT_NE(heading, std::string::npos) << md;
  EXPECT_NE(md.find("- " + sentence, heading), std::string::npos) << md;
  // The rows: the unseen line's verdict is the unseen comparison's.
  const std::string rows = RoundRowsText(record, &c);
  const size_t line = rows.find("  unseen");
  ASSERT_NE(line, std::string::npos) << rows;
  EXPECT_NE(rows.substr(line, rows.find("\r\n", line) - line).find("slower"), std::string::npos)
      << rows;
  // A side without them: the reason in place of the table and of the CSV's sentence.
  Comparison none = c;
  none.unseen = std::make_shared<const Comparison>(CompareUnseenAgainst("other", AgainstRun(2, 0)));
  EXPECT_NE(RunRecordMarkdown(record, &none).find("Cannot compare: other wrote no figures"),
            std::string::npos);
  EXPECT_NE(
      RunRecordCsv(record, &none).find(",,,,,\"other wrote no figures on a text counted once"),
      std::string::npos);
  const nlohmann::json noneDoc = nlohmann::json::parse(RunRecordJson(record, &none));
  EXPECT_EQ(noneDoc.at("comparison").at("unseen").at("rows").size(), 0u);
}

}  // namespace
