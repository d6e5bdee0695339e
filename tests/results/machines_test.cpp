// The table across machines on known saved runs (tests/fixtures/machines): the figures of each
// machine's column, the fastest contestant, routines that only one machine timed, runs of another
// sample refused, and the three formats that write it.
#include "results/machines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/machines_table.h"
#include "record/saved_run_reader.h"

namespace {

// alpha.json: 6 rounds at 2e9 ticks per second on 1000 bytes, the ceiling at 500 ticks, getlines
// at about 1000 and CompteurLignes at 750. beta.json: 3 rounds, no counter rate, getlines at 600
// and a peer alpha has not.
std::vector<MachineRun> Runs(const std::vector<std::string>& names) {
  // Takes bare file names, which then serve as the names of the runs in the table and in the
  // messages.
  std::vector<MachineRun> runs;
  for (const std::string& name : names) {
    const std::string path = std::string(LINEBENCH_FIXTURES) + "/machines/" + name;
    std::string error;
    std::optional<SavedRun> run = ReadSavedRunFile(path, error);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in
    // a function that returns one. A file that fails to read is reported and left out, and the
    // runs after it move up one place.
    EXPECT_TRUE(run) << path << ": " << error;
    if (run) runs.push_back({name, *run});
  }
  return runs;
}

size_t RowOf(const MachinesTable& t, const std::string& routine) {
  for (size_t r = 0; r < t.routines.size(); ++r) {
    if (t.routines[r] == routine) return r;
  }
  // Reports the missing routine and lets the test go on with row 0, so the first message to read
  // is this one and not those that follow from it.
  ADD_FAILURE() << routine << " is not in the table";
  return 0;
}

TEST(TabulateMachines, GivesEachMachinesMultiplesAndSpeedWithIntervals) {
  // The order of the names is the order of the columns: alpha is column 0 and beta column 1 in the
  // cells below.
  const MachinesTable t = TabulateMachines(Runs({"alpha.json", "beta.json"}));
  EXPECT_EQ(t.processors, (std::vector<std::string>{"Alpha CPU (SSE4)", "Beta CPU (SSE2)"}));
  EXPECT_EQ(t.routines, (std::vector<std::string>{"getlines", "CompteurLignes", "LoadCeilingSse2",
                                                  "MemchrLf"}));
  // Runs parallel to the routines above: two contestants, then two peers.
  EXPECT_EQ(t.contestants, (std::vector<bool>{true, true, false, false}));

  // Cells are indexed by routine, then by machine. A cell is empty when that machine did not time
  // the routine, as the last two checks show.
  const MachineCell& a = *t.cells[RowOf(t, "getlines")][0];
  EXPECT_DOUBLE_EQ(a.ceilingMultiple->median, 2.0);
  EXPECT_DOUBLE_EQ(*a.ceilingMultiple->low, 1.96);  // 6 rounds: the interval is [min, max]
  EXPECT_DOUBLE_EQ(*a.ceilingMultiple->high, 2.04);
  EXPECT_DOUBLE_EQ(a.gigabytesPerSecond->median, 2.0);  // 1000 bytes in 1000 ticks at 2 GHz
  // Speed and multiple run opposite ways: the round of 1020 ticks gives the highest multiple, 1020
  // / 500 = 2.04, and the lowest speed.
  EXPECT_DOUBLE_EQ(*a.gigabytesPerSecond->low, 1000 * 2e9 / 1020 / 1e9);  // the slowest round
  EXPECT_DOUBLE_EQ(*a.gigabytesPerSecond->high, 1000 * 2e9 / 980 / 1e9);
  EXPECT_FALSE(a.fastest);
  // 750 ticks against a ceiling of 500 are 1.50x, below the 2.00x of getlines.
  EXPECT_TRUE(t.cells[RowOf(t, "CompteurLignes")][0]->fastest);

  const MachineCell& b = *t.cells[RowOf(t, "getlines")][1];
  EXPECT_DOUBLE_EQ(b.ceilingMultiple->median, 1.2);
  EXPECT_FALSE(b.ceilingMultiple->low) << "3 rounds give no interval";
  EXPECT_FALSE(b.gigabytesPerSecond) << "no counter rate, no GB/s";
  // On beta it is the only contestant timed, so it is the fastest there without a rival.
  EXPECT_TRUE(b.fastest);
  EXPECT_FALSE(t.cells[RowOf(t, "CompteurLignes")][1]) << "beta did not time it";
  EXPECT_FALSE(t.cells[RowOf(t, "MemchrLf")][0]) << "alpha did not time it";
}

TEST(MachineMismatch, RefusesRunsOfAnotherSampleAsCompareDoes) {
  const struct {
    const char* file;
    const char* why;  // empty: the run fits
  } cases[] = {
      {"beta.json", ""},
      {"other_size.json", "a run of another sample than alpha.json (2000 bytes, not 1000)"},
      {"other_text.json",
       "a run of another text of the same size as alpha.json (FNV-1a 64 hash 00000000000000bb, "
       "not 00000000000000aa)"},
  };
  for (const auto& c : cases) {
    // The 1 is the index of the run to judge; the reason names alpha.json, the first run, as the
    // one it must match.
    EXPECT_EQ(MachineMismatch(Runs({"alpha.json", c.file}), 1), c.why) << c.file;
  }
}

TEST(MachinesWriters, WriteEveryMachineAndRoutineInEachFormat) {
  const MachinesTable t = TabulateMachines(Runs({"alpha.json", "beta.json"}));
  const std::string markdown = MachinesMarkdown(t);
  EXPECT_NE(markdown.find("| routine | Alpha CPU (SSE4)<br>alpha.json | Beta CPU (SSE2)<br>"
                          "beta.json |"),
            std::string::npos)
      << markdown;
  // The bounds of 1.96 and 2.04 GB/s both round to 2.0 at one decimal, while the multiples keep
  // two. The cell without an interval has no brackets at all.
  EXPECT_NE(markdown.find("| getlines | 2.00x (95% 1.96 to 2.04)<br>2.0 GB/s (95% 2.0 to 2.0) | "
                          "**1.20x<br>GB/s unknown** (fastest contestant) |"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| MemchrLf (peer) | not timed | 1.80x<br>GB/s unknown |"),
            std::string::npos)
      << markdown;

  const std::string csv = MachinesCsv(t);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "machine,file,processor,routine,role,sampleBytes,loadCeilingMultiple,multipleLow,"
            "multipleHigh,gigabytesPerSecond,gigabytesLow,gigabytesHigh,fastestContestant");
  // 1000 bytes in 750 ticks at 2 GHz are 2.67 GB/s. The CSV keeps all the digits, and both bounds
  // equal the median because the rounds do not differ.
  EXPECT_NE(csv.find("\r\n1,alpha.json,Alpha CPU (SSE4),CompteurLignes,contestant,1000,1.5,1.5,1.5,"
                     "2.6666666666666665,2.6666666666666665,2.6666666666666665,true\r\n"),
            std::string::npos)
      << csv;
  // The five empty fields are the two bounds of the multiple, the speed and its two bounds.
  EXPECT_NE(csv.find("\r\n2,beta.json,Beta CPU (SSE2),getlines,contestant,1000,1.2,,,,,,true\r\n"),
            std::string::npos)
      << csv;
  size_t rows = 0;
  // Counts line ends, stepping 2 past each, so the last row counts only because it ends in one
  // too. Alpha has no row for MemchrLf and beta none for CompteurLignes, which leaves three rows
  // each.
  for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++rows;
  EXPECT_EQ(rows, 1u + 3 + 3) << "a header, then a row per routine each machine timed";

  const std::string svg = MachinesSvg(t);
  // Only the texts are looked for, so the drawing can change its layout freely. An unknown speed
  // shows as a question mark.
  for (const char* text : {"Alpha CPU (SSE4)", "Beta CPU (SSE2)", "2.00x, 2.0 GB/s",
                           "1.20x, ? GB/s, fastest", "MemchrLf"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

}  // namespace
