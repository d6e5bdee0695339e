// The CSV of a run: fields quoted exactly when they must be, and every row as wide as its header.
#include "export/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CsvField, QuotesCommasQuotesLineEndsAndOuterBlanks) {
  const struct {
    std::string text, field;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"a,b.txt", "\"a,b.txt\""},
      {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {" lead", "\" lead\""},
      {"inner blank", "inner blank"},
      {"", ""},
      {"bad\xFF", "bad\xEF\xBF\xBD"},  // the file is UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// The fields of each CR LF line of doc, split at the commas outside quotes.
std::vector<size_t> FieldCounts(const std::string& doc) {
  std::vector<size_t> counts;
  size_t fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (doc[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (doc[i] == ',') ++fields;
    if (doc[i] == '\r' && i + 1 < doc.size() && doc[i + 1] == '\n') {
      counts.push_back(fields);
      fields = 1;
      ++i;
    }
  }
  EXPECT_FALSE(quoted) << doc;
  return counts;
}

TEST(RunRecordCsv, EveryRowHasTheHeadersFields) {
  RunRecord run;
  run.samplePath = "odd, \"name\".txt";
  run.sampleSize = 1000;
  RoutineRecord timed;
  timed.routine = "getlinesQX";
  timed.contestant = true;
  timed.cyclesPerCall = {1200, 1300};
  timed.kilocycles = {1, 1};
  RoutineRecord skipped;
  skipped.routine = "Avx512BwLf";
  skipped.skipped = "this processor or system does not enable AVX-512BW";
  run.contestants = {timed};
  run.peers = {skipped};

  RunRecord sweep;
  SweepRecord s;
  s.routines = {"getlinesQX"};
  s.texts = {{1024, LineShape::kFixed, 32, 32, 32}};
  s.regimes = {{"L1", 1024, 24576}};
  s.points = {{0, 0, 32, {900, 950}, 925}};
  s.fits = {
      {0, LineShape::kFixed, 0,
       CostFit{{40, 20, 60}, {0.1, 0.09, 0.11}, {3.5, 3, 4}, {2, 1, 3}, 0.8, 9, {1, 1, 1}}, ""},
      {0, LineShape::kRandom, 0, std::nullopt, "too few, points"}};
  sweep.sweep = s;

  const struct {
    const char* what;
    const RunRecord& record;
    size_t lines;
  } cases[] = {{"a timed run", run, 3}, {"a sweep", sweep, 4}};
  for (const auto& c : cases) {
    const std::string doc = RunRecordCsv(c.record);
    const std::vector<size_t> counts = FieldCounts(doc);
    ASSERT_EQ(counts.size(), c.lines) << c.what << ":\n" << doc;
    for (const size_t n : counts) EXPECT_EQ(n, counts[0]) << c.what << ":\n" << doc;
  }
  EXPECT_EQ(RunRecordCsv(run).find("\r\n\"odd, \"\"name\"\".txt\",1000,getlinesQX,contestant,"),
            RunRecordCsv(run).find("\r\n"));
}

}  // namespace
