// The sweep's driver on a few small texts (every routine at every text, the counts of a buffer
// zeroed past each text, the sample put back), and the sweep's JSON and chart.
#include "measure/sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "export/json_output.h"
#include "export/sweep_svg.h"
#include "harness/sample.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"

namespace {

// What contestant 1 counts of a text in a zeroed buffer: the LF bytes of its rounded blocks.
uint32_t BlockLfCount(const std::vector<uint8_t>& text) {
  // Rounds the size to the nearest multiple of 2048, a half going up, since bit 10 is set when at
  // least 1024 bytes are left over. A text of 5000 bytes gives 2 blocks, so its last 904 bytes go
  // uncounted, while 6000 gives 3 blocks, or 6144 bytes.
  const size_t size = text.size();
  const size_t examined = ((size >> 11) + ((size >> 10) & 1)) * 2048;
  // Rounding up can pass the end of the vector (1030 bytes give 2048), so the count stops at the
  // text's own size. In the zeroed buffer the bytes beyond it hold no LF, so the result is the
  // same.
  return static_cast<uint32_t>(
      std::count(text.begin(), text.begin() + std::min(examined, size), '\n'));
}

TEST(RunSweep, MeasuresEveryRoutineOnEveryTextAndPutsTheSampleBack) {
  // The lines below write through SampleBuffer, so the test has to stop here if the allocation
  // fails.
  ASSERT_TRUE(AllocateSampleBuffer());
  // A small loaded sample, to be found as it was afterwards.
  const std::string sample = "a loaded sample\r\n";
  std::copy(sample.begin(), sample.end(), SampleBuffer);
  SampleSize = static_cast<uint32_t>(sample.size());

  // The sweep is dereferenced only once StartSweep has run. The reference is then used on both
  // sides of RunSweep, which fills in this same record.
  RunRecord record = StartRunRecord(false);
  record.repeat = kSweepMinRounds;
  StartSweep(record);
  SweepRecord& sweep = *record.sweep;
  ASSERT_EQ(sweep.routines.size(), kContestantCount);
  // A long text before short ones, so a short one would count what the long one left behind if
  // the bytes past it were not zeroed: contestant 1 reads up to 1024 bytes past the data and
  // getlines the rest of its last 16-byte block.
  sweep.texts.clear();
  // Two shapes, three means and three sizes make 18 texts. Within each group 6000 bytes come just
  // before 1030, where contestant 1 examines 2048 bytes and would meet up to 1018 stale ones. The
  // line-end count starts at 0 and is checked after the run.
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) {
      for (const uint32_t bytes : {6000u, 1030u, 2047u})
        sweep.texts.push_back({bytes, shape, mean, 0});
    }
  }
  // One regime from the smallest to the largest size, so that every text falls into a fit.
  sweep.regimes = {{"small", 1030, 6000}};
  RunSweep(record);

  EXPECT_EQ(SampleSize, sample.size());
  EXPECT_EQ(std::string(SampleBuffer, SampleBuffer + sample.size()), sample);
  size_t nonZero = 0;
  // Scans the whole allocation, tail margin included, because the longest text reached far past
  // the 17 bytes of the restored sample.
  for (uint32_t i = SampleSize; i < kSampleCapacity + kSampleTailMargin; ++i)
    nonZero += SampleBuffer[i] != 0;
  EXPECT_EQ(nonZero, 0u) << "every byte past the sample is zero again";

  ASSERT_EQ(sweep.points.size(), sweep.texts.size() * kContestantCount);
  for (const SweepPoint& p : sweep.points) {
    const SweepText& t = sweep.texts[p.text];
    // The text is generated again in a buffer of its own. The same arguments give the same bytes,
    // so the expected counts do not depend on what the sweep left in SampleBuffer.
    std::vector<uint8_t> text(t.bytes);
    const uint32_t lineEnds = GenerateSweepText(text.data(), t.bytes, t.shape, t.meanLineLength);
    const std::string what = sweep.routines[p.routine] + " on " + std::to_string(t.bytes) + " " +
                             LineShapeName(t.shape) + " " + std::to_string(t.meanLineLength);
    EXPECT_EQ(t.lineEnds, lineEnds) << what;
    EXPECT_EQ(p.cyclesPerCall.size(), kSweepMinRounds) << what;
    // Routine index 0 is contestant 1, which counts only its rounded blocks; the others must find
    // every line end.
    EXPECT_EQ(p.count, p.routine == 0 ? BlockLfCount(text) : lineEnds) << what;
  }
  // One fit per routine, regime and shape, each over the three sizes at three means.
  ASSERT_EQ(sweep.fits.size(), kContestantCount * 2);
  for (const SweepFit& f : sweep.fits) {
    ASSERT_TRUE(f.fit) << sweep.routines[f.routine] << ": " << f.refusal;
    EXPECT_EQ(f.fit->points, 9u);
  }
}

// A record with a sweep of two routines, two sizes, both shapes at one mean, one fit refused.
RunRecord SyntheticSweep() {
  RunRecord record;
  record.cpuLine = "Test CPU (SSE2)";
  record.callsPerMeasurement = 2000;
  SweepRecord sweep;
  // The second cache's last field, the number sharing it, is 0 for unknown, and the JSON test
  // expects that to come out as null.
  sweep.caches = {{1, "data", 32768, 64, 2}, {2, "unified", 524288, 64, 0}};
  record.repeat = 5;
  // The second name holds characters that are special in JSON (the quotes) and in SVG (the angle
  // brackets and the ampersand), so both outputs have to escape them.
  sweep.routines = {"getlinesQX", "Byte<Loop> & \"co\""};
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t bytes : {1024u, 65536u})
      sweep.texts.push_back({bytes, shape, 32, bytes / 32});
  }
  sweep.regimes = {{"L1", 1024, 1024}, {"L2", 65536, 65536}};
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < 2; ++r) {
      // The stored median differs from point to point while the five costs stay the same. The
      // first point holds 1000 although its costs have the median 1100, so an export that
      // recomputed it would fail the JSON test.
      const double median = (r + 1) * 1000.0 + t * 100;
      sweep.points.push_back(
          {r, t, sweep.texts[t].lineEnds, {900, 1000, 1100, 1200, 1300}, median});
    }
  }
  // Each coefficient is its value followed by the low and high ends of its interval; then come r2
  // and the number of points.
  const CostFit fit = {{40, 20, 60}, {0.1, 0.09, 0.11}, {3.5, 3.0, 4.0}, 0.85, 9};
  // Gives 8 fits: for each routine and regime, the fixed shape has coefficients and the random
  // shape only a refusal.
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t g = 0; g < 2; ++g) {
      sweep.fits.push_back({r, LineShape::kFixed, g, fit, ""});
      sweep.fits.push_back(
          {r, LineShape::kRandom, g, std::nullopt, "every point has the same size"});
    }
  }
  record.sweep = sweep;
  return record;
}

TEST(SweepJson, ReadsBackAsTheRecordHoldsIt) {
  // Runs once without a core clock ratio, where the core cycles must be null, and once with 1.5,
  // where 3.5 cycles per line end become 5.25.
  for (const std::optional<double> core : {std::optional<double>(), std::optional<double>(1.5)}) {
    RunRecord record = SyntheticSweep();
    record.coreClockPerTsc = core;
    const nlohmann::json doc = nlohmann::json::parse(RunRecordJson(record));
    const nlohmann::json& sweep = doc.at("sweep");
    const SweepRecord& s = *record.sweep;
    EXPECT_EQ(sweep.at("rounds"), 5);
    ASSERT_EQ(sweep.at("caches").size(), 2u);
    EXPECT_EQ(
        sweep["caches"][0],
        (nlohmann::json{
            {"level", 1}, {"type", "data"}, {"bytes", 32768}, {"lineBytes", 64}, {"sharedBy", 2}}));
    EXPECT_TRUE(sweep["caches"][1].at("sharedBy").is_null()) << "a sharing the leaf did not give";
    ASSERT_EQ(sweep.at("points").size(), s.points.size());
    for (size_t i = 0; i < s.points.size(); ++i) {
      const nlohmann::json& p = sweep["points"][i];
      const SweepText& t = s.texts[s.points[i].text];
      EXPECT_EQ(p.at("routine"), s.routines[s.points[i].routine]);
      EXPECT_EQ(p.at("bytes"), t.bytes);
      EXPECT_EQ(p.at("lineShape"), LineShapeName(t.shape));
      EXPECT_EQ(p.at("meanLineLength"), t.meanLineLength);
      EXPECT_EQ(p.at("lineEnds"), t.lineEnds);
      EXPECT_EQ(p.at("cyclesPerCall"), s.points[i].cyclesPerCall);
      EXPECT_EQ(p.at("medianCycles"), s.points[i].medianCycles);
    }
    ASSERT_EQ(sweep.at("fits").size(), s.fits.size());
    for (size_t i = 0; i < s.fits.size(); ++i) {
      const nlohmann::json& f = sweep["fits"][i];
      const SweepFit& fit = s.fits[i];
      EXPECT_EQ(f.at("routine"), s.routines[fit.routine]);
      EXPECT_EQ(f.at("lineShape"), LineShapeName(fit.shape));
      EXPECT_EQ(f.at("fromBytes"), s.regimes[fit.regime].fromBytes);
      EXPECT_EQ(f.at("toBytes"), s.regimes[fit.regime].toBytes);
      // A refused fit carries its reason in place of coefficients, so the checks below would throw
      // on the missing keys.
      if (!fit.fit) {
        EXPECT_EQ(f.at("refused"), fit.refusal);
        EXPECT_FALSE(f.contains("cyclesPerLineEnd"));
        continue;
      }
      EXPECT_EQ(f.at("fixedCycles"), fit.fit->fixed.value);
      EXPECT_EQ(f.at("cyclesPerByte"), fit.fit->perByte.value);
      EXPECT_EQ(f.at("cyclesPerLineEnd"), fit.fit->perLineEnd.value);
      EXPECT_EQ(f.at("interval95").at("cyclesPerLineEnd"), nlohmann::json::array({3.0, 4.0}));
      EXPECT_EQ(f.at("r2"), 0.85);
      EXPECT_EQ(f.at("weakFit"), true);
      if (core) {
        EXPECT_DOUBLE_EQ(f.at("coreCyclesPerLineEnd").get<double>(), 3.5 * *core);
      } else {
        EXPECT_TRUE(f.at("coreCyclesPerLineEnd").is_null());
      }
    }
  }
  EXPECT_FALSE(nlohmann::json::parse(RunRecordJson(RunRecord())).contains("sweep"))
      << "a run without --sweep keeps its designed keys";
}

TEST(SweepSvg, RendersWithRsvgConvert) {
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert is not on this system's path";
  }
  const std::string svgPath = testing::TempDir() + "sweep_test.svg";
  const std::string pngPath = testing::TempDir() + "sweep_test.png";
  {
    // The inner scope closes the stream, which flushes the SVG to disk before the converter opens
    // it.
    std::ofstream out(svgPath, std::ios::binary);
    out << SweepSvg(SyntheticSweep());
  }
  ASSERT_EQ(std::system(
                ("rsvg-convert --format png --output '" + pngPath + "' '" + svgPath + "'").c_str()),
            0);
  std::ifstream png(pngPath, std::ios::binary);
  // Starts as eight zero bytes, so a missing or short PNG leaves some of them in place and fails
  // the comparison with the PNG signature.
  std::string header(8, '\0');
  png.read(header.data(), 8);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  std::remove(svgPath.c_str());
  std::remove(pngPath.c_str());
}

}  // namespace
