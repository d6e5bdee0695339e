// The rows of a run with options, on known records: every line of the table and its legend within
// kRowColumns for peers in 11 rounds, 3 processes, --against with verdicts and --unseen; the
// unseen row's figures derived as the learned ones are; and the unseen columns of the CSV, the
// Markdown, the JSON and the chart.
#include "report/report_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv.h"
#include "export/json_writer.h"
#include "export/markdown.h"
#include "export/svg_chart.h"
#include "report/learning_table.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

// ticks per round: base times a drift every routine of a round shares, and a small jitter.
std::vector<int64_t> Ticks(double base, size_t rounds) {
  std::vector<int64_t> ticks;
  for (size_t i = 0; i < rounds; ++i) {
    ticks.push_back(std::llround(base * (1 + 0.03 * static_cast<double>(i % 4)) *
                                 (1 + 0.01 * static_cast<double>(i % 3))));
  }
  return ticks;
}

RoutineRecord Routine(const char* name, bool contestant, double base, size_t rounds) {
  RoutineRecord r;
  r.routine = name;
  r.label = name;
  r.contestant = contestant;
  r.unit = "lines";
  r.count = 6338;
  r.callsPerMeasurement = 2000;
  r.cyclesPerCall = Ticks(base, rounds);
  for (const int64_t t : r.cyclesPerCall) r.kilocycles.push_back(static_cast<int32_t>(t >> 10));
  r.migrated.assign(rounds, false);
  return r;
}

// A run of the four contestants and the ten peers in `rounds` rounds, with the marks that make a
// row long: a compute bound, a slow peer near its time budget's edge, memchr, migrations, an
// unstable row, and a peer not run here.
RunRecord KnownRecord(size_t rounds) {
  RunRecord record;
  record.sampleSize = 714174;
  record.repeat = static_cast<uint32_t>(rounds);
  record.callsPerMeasurement = 2000;
  record.rounds.resize(rounds);
  record.tscTicksPerSecond = 2.6e9;
  record.coreClockPerTsc = 1.22;
  record.contestants = {Routine("orenv_CountFileLines", true, 19000, rounds),
                        Routine("getlinesQX", true, 56000, rounds),
                        Routine("getlines", true, 64000, rounds),
                        Routine("CompteurLignes", true, 55000, rounds)};
  record.peers = {Routine("ByteLoopCrLf", false, 1480000, rounds),
                  Routine("MemchrLf", false, 1086000, rounds),
                  Routine("StdCountLf", false, 950000, rounds),
                  Routine("CrLfPairsSse2", false, 40000, rounds),
                  Routine("LoadCeilingSse2", false, 17500, rounds),
                  Routine("AluCeilingSse2", false, 18500, rounds),
                  Routine("Avx2Lf", false, 15000, rounds),
                  Routine("CrLfPairsAvx2", false, 26000, rounds),
                  Routine("Avx512BwLf", false, 0, 0),
                  Routine("CrLfPairsAvx512Bw", false, 0, 0)};
  record.contestants[1].cyclesPerCall[0] *= 3;  // one wild round: err% stays, but it is wide
  record.contestants[2].migrated[0] = true;
  record.peers[0].callsPerMeasurement = 100;
  record.peers[0].otherCalls = 200;
  record.peers[1].memchr = true;
  record.peers[1].callsPerMeasurement = 1000;
  record.peers[1].otherCalls = 500;
  record.peers[1].migrated.assign(rounds, true);
  record.peers[4].loadCeiling = true;
  record.peers[5].computeCeiling = true;
  record.peers[5].ceilingOf = "orenv_CountFileLines";
  record.peers[8].skipped = "this processor has no AVX-512BW (CPUID leaf 7 EBX bit 30)";
  record.peers[9].skipped = record.peers[8].skipped;
  // StdCountLf unstable: half its rounds twice as slow.
  for (size_t i = 0; i < rounds; i += 2) record.peers[2].cyclesPerCall[i] *= 2;
  return record;
}

// The record with unseen measurements: the CR LF walks 7 times slower, the rest as learned.
RunRecord WithUnseen(RunRecord record) {
  record.unseenTexts = "the sample's lines in a new order";
  for (RoutineRecord* r : {&record.contestants[0], &record.contestants[1], &record.contestants[2],
                           &record.contestants[3]}) {
    r->unseen.cyclesPerCall = r->cyclesPerCall;
    if (r->routine != "orenv_CountFileLines") {
      for (int64_t& t : r->unseen.cyclesPerCall) t *= 7;
    }
  }
  for (RoutineRecord& r : record.peers) r.unseen.cyclesPerCall = r.cyclesPerCall;
  for (std::vector<RoutineRecord>* list : {&record.contestants, &record.peers}) {
    for (RoutineRecord& r : *list) {
      for (const int64_t t : r.unseen.cyclesPerCall)
        r.unseen.kilocycles.push_back(static_cast<int32_t>(t >> 10));
      r.unseen.migrated.assign(r.unseen.cyclesPerCall.size(), false);
      r.unseen.count = r.count;
    }
  }
  return record;
}

// Three processes of this build (and with other, three of another build), each with every
// routine of KnownRecord in 3 rounds, and the record's routines their rounds one after another.
RunRecord InProcesses(bool other) {
  RunRecord record = KnownRecord(9);
  record.repeat = 3;
  for (uint32_t n = 0; n < (other ? 6u : 3u); ++n) {
    ProcessRecord p;
    p.number = n + 1;
    p.otherBuild = n >= 3;
    const RunRecord one = KnownRecord(3);
    for (const RoutineRecord* r : one.Routines()) p.routines.push_back(*r);
    for (RoutineRecord& r : p.routines) {
      for (int64_t& t : r.cyclesPerCall) t += 100 * n;
    }
    p.rounds.resize(3);
    record.processes.push_back(p);
  }
  return record;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct RowsCase {
  const char* what;
  RunRecord record;
  bool comparison;
  std::vector<std::string> expected;  // words the table must hold
};

TEST(RoundRowsText, EveryLineFitsAHundredColumnsWithALegend) {
  Comparison verdicts;
  verdicts.against = true;
  for (const char* name : {"orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"}) {
    ComparisonRow row;
    row.name = name;
    row.multiples = true;
    row.base = 1.0;
    row.changed = 1.1;
    row.verdict = Verdict::kSlower;
    verdicts.rows.push_back(row);
  }
  const std::vector<RowsCase> cases = {
      {"--peers --repeat 11",
       KnownRecord(11),
       false,
       {"x load", "compute-bound", "100 calls (or 200)", "C runtime's memchr", "migrated 1/11",
        "not run: this processor", "95% interval: L-H", "1024 time-stamp ticks", "not core cycles",
        "err%:", "unstable: err% over 5%"}},
      {"--processes 3", InProcesses(false), false, {"betw%", "between processes"}},
      {"--against", InProcesses(true), true, {"verdict", "slower"}},
      {"--unseen", WithUnseen(KnownRecord(11)), false, {"  unseen", "unseen: the same routine"}},
  };
  for (const RowsCase& c : cases) {
    const std::string text = RoundRowsText(c.record, c.comparison ? &verdicts : nullptr);
    for (const std::string& line : Lines(text))
      EXPECT_LE(line.size(), kRowColumns) << c.what << ": " << line;
    std::string joined = text;
    for (size_t at; (at = joined.find("\r\n")) != std::string::npos;) joined.replace(at, 2, " ");
    for (const std::string& words : c.expected)
      EXPECT_NE(joined.find(words), std::string::npos) << c.what << ": " << words << "\n" << text;
    // One line per routine (two with --unseen) between the heading and the legend.
    const RunRecord& r = c.record;
    for (const RoutineRecord* routine : r.Routines())
      EXPECT_NE(text.find("\r\n" + routine->routine + " "), std::string::npos) << c.what;
  }
}

TEST(UnseenRun, DerivesTheUnseenFiguresAsTheLearnedOnes) {
  const RunRecord record = WithUnseen(KnownRecord(11));
  ASSERT_TRUE(HasUnseen(record));
  EXPECT_FALSE(HasUnseen(KnownRecord(11)));
  const RunRecord unseen = UnseenRun(record);
  const RoutineFigures learned = DeriveFigures(record, record.contestants[1]);
  const RoutineFigures other = DeriveFigures(unseen, unseen.contestants[1]);
  // Seven times the ticks in every round: seven times the median, the interval and the multiple
  // of a ceiling that did not change; a seventh of the GB/s; the same err%.
  EXPECT_NEAR(*other.medianTicksPerCall, 7 * *learned.medianTicksPerCall, 1e-9);
  EXPECT_NEAR(other.cyclesPerCall->low, 7 * learned.cyclesPerCall->low, 1e-9);
  EXPECT_NEAR(*other.ceilingMultiple, 7 * *learned.ceilingMultiple, 1e-9);
  EXPECT_NEAR(*other.gigabytesPerSecond, *learned.gigabytesPerSecond / 7, 1e-9);
  EXPECT_NEAR(*other.errPercent, *learned.errPercent, 1e-9);
  // The summary gives both answers, the second on a text counted once.
  const std::vector<std::string> lines = RunSummaryLines(record);
  const auto once = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("On a text counted once, fastest contestant: orenv_CountFileLines");
  });
  ASSERT_NE(once, lines.end());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.starts_with("On a text counted once, getlinesQX is 20.");
                         }),
            lines.end())
      << "7 times 56000 over 19000 ticks";
}

TEST(Writers, CarryTheUnseenFiguresUnderNamesThatSayWhich) {
  const RunRecord record = WithUnseen(KnownRecord(11));
  const std::string csv = RunRecordCsv(record);
  const std::string header = csv.substr(0, csv.find("\r\n"));
  for (const char* column :
       {",median_ticks_per_call,", ",unseen_median_ticks_per_call,", ",unseen_ns_per_call,",
        ",unseen_gb_per_s,", ",unseen_load_ceiling_multiple,", ",unseen_err_percent,"})
    EXPECT_NE(header.find(column), std::string::npos) << column;
  const RunRecord unseen = UnseenRun(record);
  const RoutineFigures f = DeriveFigures(unseen, unseen.contestants[1]);
  EXPECT_NE(csv.find("," + std::to_string(static_cast<int64_t>(*f.medianTicksPerCall)) + ","),
            std::string::npos);
  const std::string markdown = RunRecordMarkdown(record);
  EXPECT_NE(markdown.find("Unseen: every call counts a text"), std::string::npos);
  EXPECT_NE(markdown.find("- On a text counted once, fastest contestant: "), std::string::npos);
  const std::string json = RunRecordJson(record, nullptr);
  EXPECT_NE(json.find("\"unseen\": {\n      \"fastest\""), std::string::npos);
  const std::string svg = RunRecordSvg(record);
  EXPECT_NE(svg.find("getlinesQX (unseen)"), std::string::npos) << "the second mark's tooltip";
  EXPECT_NE(svg.find("unseen: every call on a text not counted before"), std::string::npos);
  EXPECT_NE(svg.find("time-stamp ticks per byte"), std::string::npos);
}

// The record says how its unseen texts were made, and the report's legend and the Markdown name
// the same method: the lines in new orders, or a sample past the predictor's reach as it lies.
TEST(Writers, SayHowTheUnseenTextsWereMade) {
  const struct {
    const char* method;
    const char* words;
  } cases[] = {{kUnseenTextsMethod, "(the sample's lines in a new order)"},
               {kUnseenOwnOrderMethod,
                "(the sample itself in its own order, too long for the predictor to learn)"}};
  for (const auto& c : cases) {
    RunRecord record = WithUnseen(KnownRecord(11));
    record.unseenTexts = c.method;
    const std::string json = RunRecordJson(record, nullptr);
    EXPECT_NE(json.find("\"unseenTexts\": \"" + std::string(c.method) + "\""), std::string::npos)
        << c.words;
    EXPECT_NE(RunRecordMarkdown(record).find(c.words), std::string::npos) << c.words;
    std::string legend = RoundRowsText(record, nullptr);
    for (size_t at; (at = legend.find("\r\n")) != std::string::npos;) legend.replace(at, 2, " ");
    EXPECT_NE(legend.find(c.words), std::string::npos) << legend;
  }
}

// The learning table's heading says how many calls the learned cells are of, and what the unseen
// ones counted: a row that made fewer calls than designed, or a sample too long to shuffle, must
// not be read as 2000 calls on new line orders.
TEST(LearningTable, HeadingSaysTheCallsAndTheTextsOfItsCells) {
  const struct {
    const char* method;  // the unseen texts' method; empty for a run without --unseen
    uint32_t firstCalls;
    const char* words;
  } cases[] = {
      {"", 2000, "Learned: 2000 calls on the same text. "},
      {kUnseenTextsMethod, 10,
       "Learned: 2000 calls on the same text, or as its row says; unseen: every call on a text "
       "not counted before;"},
      {kUnseenOwnOrderMethod, 2000,
       "Learned: 2000 calls on the same text; unseen: every call on the sample in its own order, "
       "too long for the predictor to learn between two calls;"}};
  for (const auto& c : cases) {
    RunRecord record = *c.method ? WithUnseen(KnownRecord(3)) : KnownRecord(3);
    record.unseenTexts = c.method;
    LearningCurve curve;
    curve.first = 13000;
    for (RoutineRecord& r : record.contestants) r.learning.assign(3, curve);
    record.contestants[0].callsPerMeasurement = c.firstCalls;
    std::string text = LearningTableText(record);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
  }
  EXPECT_EQ(LearningTableText(KnownRecord(3)), "") << "no routine has a learning curve";
}

}  // namespace
