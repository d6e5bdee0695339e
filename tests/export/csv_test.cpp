// The CSV of a run: fields quoted exactly when they must be, and every row as wide as its header.
#include "export/csv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A comma, a quote, a line end or an outer blank puts the field in quotes, while an inner blank or
// an empty text leaves it bare. Each quote inside is doubled, so say "hi".txt becomes "say
// ""hi"".txt" with its own outer pair. The byte FF comes out as the three bytes of U+FFFD, which
// need no quotes.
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
  // Commas separate fields, so the count starts at 1: a line with two commas has three fields, and
  // an empty line still counts as one.
  size_t fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < doc.size(); ++i) {
    // Flipping on every quote copes with doubled ones, since the pair flips twice and leaves the
    // state as it was. In "odd, ""name"".txt" the comma is read while quoted is true, so it adds
    // no field.
    if (doc[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (doc[i] == ',') ++fields;
    // Only a CR LF outside quotes ends a row. Text after the last CR LF gets no count, so a
    // document that did not end its last row would come out one row short.
    if (doc[i] == '\r' && i + 1 < doc.size() && doc[i + 1] == '\n') {
      counts.push_back(fields);
      fields = 1;
      ++i;
    }
  }
  // A quote left open would hide each later comma and line end, making the counts meaningless.
  EXPECT_FALSE(quoted) << doc;
  return counts;
}

TEST(RunRecordCsv, EveryRowHasTheHeadersFields) {
  RunRecord run;
  // The comma and the quotes force this field to be quoted, so a bare copy of the path would show
  // up as an extra field.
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

  // The timed run gives the header, the timed contestant and the skipped peer: 3 lines. The sweep
  // gives the header, one point and two fits, the refused one included: 4. The records are held by
  // reference, so run and sweep must outlive the table.
  const struct {
    const char* what;
    const RunRecord& record;
    size_t lines;
  } cases[] = {{"a timed run", run, 3}, {"a sweep", sweep, 4}};
  for (const auto& c : cases) {
    const std::string doc = RunRecordCsv(c.record);
    const std::vector<size_t> counts = FieldCounts(doc);
    // This must stop the test on a mismatch, because the next line reads counts[0], the header's
    // count.
    ASSERT_EQ(counts.size(), c.lines) << c.what << ":\n" << doc;
    for (const size_t n : counts) EXPECT_EQ(n, counts[0]) << c.what << ":\n" << doc;
  }
  // Both searches must stop at the same place: the first CR LF, which ends the header, is also the
  // one right before the sample's row. Had neither been found, both would be npos and compare
  // equal, but the line counts asserted above exclude that.
  EXPECT_EQ(RunRecordCsv(run).find("\r\n\"odd, \"\"name\"\".txt\",1000,getlinesQX,contestant,"),
            RunRecordCsv(run).find("\r\n"));
}

// The CSV's rows as maps from header to field; no field of these quotes a comma.
std::vector<std::map<std::string, std::string>> Rows(const std::string& doc) {
  std::vector<std::vector<std::string>> lines;
  for (size_t at = 0; at < doc.size();) {
    // Each line, the last included, must end in CR LF, because the next start is worked out from
    // the position found here.
    const size_t end = doc.find("\r\n", at);
    std::vector<std::string> fields;
    const std::string line = doc.substr(at, end - at);
    for (size_t from = 0;;) {
      const size_t comma = line.find(',', from);
      // After the last comma, comma is npos and substr takes the rest of the line. Two commas in a
      // row give an empty field, so later fields keep their places.
      fields.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    lines.push_back(fields);
    at = end + 2;
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    // A row shorter than the header leaves the remaining headers out of its map, so a later at()
    // on one of them throws and fails the test instead of reading past the row.
    for (size_t k = 0; k < lines[0].size() && k < lines[i].size(); ++k)
      row[lines[0][k]] = lines[i][k];
    rows.push_back(row);
  }
  return rows;
}

TEST(RunRecordCsv, PutsEachFitFigureUnderItsHeader) {
  RunRecord record;
  // emplace makes the sweep inside the record and s refers to it, so what is filled in below needs
  // no copying back.
  SweepRecord& s = record.sweep.emplace();
  s.routines = {"getlinesQX"};
  s.texts = {{1024, LineShape::kFixed, 32, 32, 32}};
  s.regimes = {{"L1", 1024, 24576}};
  s.points = {{0, 0, 32, {900, 950}, 925}};
  // Every figure of the fit a value of its own.
  s.fits = {{0, LineShape::kAll, 0,
             CostFit{{40, 20, 60},
                     {0.1, 0.09, 0.11},
                     {3.5, 3, 4},
                     {2, 1.5, 2.5},
                     0.8,
                     9,
                     {1, 1, 1},
                     Coefficient{7, 6, 8}},
             ""}};
  const auto rows = Rows(RunRecordCsv(record));
  ASSERT_EQ(rows.size(), 2u);
  // Each coefficient is given as value, low, high: {40, 20, 60} must land in fixed_ticks,
  // fixed_low_95 and fixed_high_95. Row 0 is the sweep's point, so the fit is looked up in row 1.
  const std::map<std::string, std::string> expected = {{"record", "fit"},
                                                       {"regime", "L1"},
                                                       {"from_bytes", "1024"},
                                                       {"to_bytes", "24576"},
                                                       {"fixed_ticks", "40"},
                                                       {"fixed_low_95", "20"},
                                                       {"fixed_high_95", "60"},
                                                       {"ticks_per_byte", "0.1"},
                                                       {"per_byte_low_95", "0.09"},
                                                       {"per_byte_high_95", "0.11"},
                                                       {"ticks_per_line_end", "3.5"},
                                                       {"per_line_end_low_95", "3"},
                                                       {"per_line_end_high_95", "4"},
                                                       {"ticks_per_block_with_line_end", "2"},
                                                       {"per_block_low_95", "1.5"},
                                                       {"per_block_high_95", "2.5"},
                                                       {"ticks_per_surprise", "7"},
                                                       {"per_surprise_low_95", "6"},
                                                       {"per_surprise_high_95", "8"},
                                                       {"r2", "0.8"},
                                                       {"points", "9"},
                                                       {"refusal", ""}};
  for (const auto& [header, field] : expected) {
    EXPECT_EQ(rows[1].at(header), field) << header;
  }
}

TEST(RunRecordCsv, GivesTheLoadCeilingNoIntervalForItsMultipleOfItself) {
  // Six rounds: the contestant's multiple of the ceiling has an interval; the ceiling's is 1.
  RunRecord run;
  run.sampleSize = 4096;
  run.repeat = 6;
  RoutineRecord contestant;
  contestant.routine = "getlinesQX";
  contestant.contestant = true;
  // Sorted, these are 1900, 1950, 2000, 2000, 2050 and 2100, with a median of 2000; against the
  // ceiling's steady 1000 the multiple is 2.
  contestant.cyclesPerCall = {2000, 2100, 1900, 2050, 1950, 2000};
  RoutineRecord ceiling;
  ceiling.routine = "LoadCeiling";
  ceiling.loadCeiling = true;
  ceiling.cyclesPerCall = {1000, 1000, 1000, 1000, 1000, 1000};
  for (RoutineRecord* r : {&contestant, &ceiling}) {
    // The per-round lists need one entry for each of the six cyclesPerCall values.
    r->kilocycles.assign(6, 1);
    r->migrated.assign(6, false);
  }
  run.contestants = {contestant};
  run.peers = {ceiling};
  const auto rows = Rows(RunRecordCsv(run));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("load_ceiling_multiple"), "2");
  EXPECT_NE(rows[0].at("ceiling_low_95"), "");
  EXPECT_NE(rows[0].at("ceiling_high_95"), "");
  EXPECT_EQ(rows[1].at("routine"), "LoadCeiling");
  EXPECT_EQ(rows[1].at("load_ceiling_multiple"), "1");
  EXPECT_EQ(rows[1].at("ceiling_low_95"), "");
  EXPECT_EQ(rows[1].at("ceiling_high_95"), "");
}

}  // namespace
