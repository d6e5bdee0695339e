// The Markdown of a run: every table row has the heading's cells, and text from outside (a
// sample's file name, a reason) cannot end a cell, start markup or break the UTF-8.
#include "export/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cells of each table row of doc: the lines that start with "|", split at the bars that no
// backslash escapes.
std::vector<size_t> CellCounts(const std::string& doc) {
  std::vector<size_t> counts;
  size_t start = 0;
  while (start < doc.size()) {
    const size_t end = doc.find('\n', start);
    const std::string line = doc.substr(start, end - start);
    start = end == std::string::npos ? doc.size() : end + 1;
    if (line.empty() || line[0] != '|') continue;
    size_t bars = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') {
        ++i;  // the escaped character is text
      } else if (line[i] == '|') {
        ++bars;
      }
    }
    counts.push_back(bars - 1);
  }
  return counts;
}

RoutineRecord Timed(const char* name, bool contestant, std::vector<int64_t> cycles) {
  RoutineRecord r;
  r.routine = name;
  r.contestant = contestant;
  r.unit = "lines";
  r.count = 27508;
  r.cyclesPerCall = cycles;
  for (const int64_t c : cycles) r.kilocycles.push_back(static_cast<int32_t>(c >> 10));
  return r;
}

TEST(MarkdownText, EscapesWhatWouldEndACellOrStartMarkup) {
  const struct {
    std::string text, markdown;
  } cases[] = {
      {"a|b.txt", "a\\|b.txt"},
      {"C:\\dir\\*_[x]<y>`~&.inc", "C:\\\\dir\\\\\\*\\_\\[x\\]\\<y\\>\\`\\~\\&.inc"},
      {"line\r\nbreak\ttab", "line  break tab"},                 // a line end would end the row
      {"caf\xC3\xA9", "caf\xC3\xA9"},                            // UTF-8 is kept
      {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},            // a stray byte and a cut sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownText(c.text), c.markdown) << c.text;
}

TEST(RunRecordMarkdown, EveryRowHasTheHeadingsCells) {
  RunRecord designed;
  designed.cpuLine = "Some CPU | model (SSE4)";
  designed.samplePath = "/tmp/odd|name.txt";
  designed.sampleSize = 999000;
  designed.callsPerMeasurement = 2000;
  designed.contestants = {Timed("getlinesQX", true, {130000})};

  RunRecord rounds = designed;
  rounds.repeat = 3;
  rounds.contestants = {Timed("getlinesQX", true, {130000, 128000, 150000})};
  rounds.peers = {Timed("LoadCeilingSse2", false, {50000, 51000, 52000})};
  rounds.peers[0].loadCeiling = true;
  rounds.peers.push_back(Timed("Avx512BwLf", false, {}));
  rounds.peers.back().skipped = "this processor or system does not enable AVX-512BW";

  RunRecord sweep = designed;
  SweepRecord s;
  sweep.repeat = 5;
  s.routines = {"getlinesQX"};
  s.texts = {{1024, LineShape::kFixed, 32, 32, 32}};
  s.regimes = {{"L1", 1024, 24576}};
  s.fits = {
      {0, LineShape::kFixed, 0,
       CostFit{{40, 20, 60}, {0.1, 0.09, 0.11}, {3.5, 3, 4}, {9, 7, 11}, 0.8, 9, {1, 2, 3}}, ""},
      {0, LineShape::kRandom, 0, std::nullopt, "line ends | bytes"}};
  sweep.sweep = s;
  RunRecord sweepWithCore = sweep;
  sweepWithCore.coreClockPerTsc = 1.2;

  const struct {
    const char* what;
    const RunRecord& record;
    size_t columns, rows;  // rows: the heading, the alignment row and one per routine or fit
  } cases[] = {
      {"the designed run", designed, 9, 3},
      {"rounds with peers", rounds, 9, 5},
      {"a sweep", sweep, 10, 4},
      {"a sweep with the core clock", sweepWithCore, 14, 4},
  };
  for (const auto& c : cases) {
    const std::string doc = RunRecordMarkdown(c.record);
    const std::vector<size_t> counts = CellCounts(doc);
    EXPECT_EQ(counts.size(), c.rows) << c.what << ":\n" << doc;
    for (const size_t n : counts) EXPECT_EQ(n, c.columns) << c.what << ":\n" << doc;
    EXPECT_NE(doc.find("Some CPU \\| model (SSE4)"), std::string::npos) << c.what;
    if (!c.record.sweep) {
      EXPECT_NE(doc.find("/tmp/odd\\|name.txt"), std::string::npos) << c.what << ":\n" << doc;
    }
  }
}

}  // namespace
