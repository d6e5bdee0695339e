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
  const size_t size = text.size();
  const size_t examined = ((size >> 11) + ((size >> 10) & 1)) * 2048;
  return static_cast<uint32_t>(
      std::count(text.begin(), text.begin() + std::min(examined, size), '\n'));
}

TEST(AllocateSweepBuffer, GivesTheSampleBuffersMarginsAroundWholeBlocks) {
  // A size that is no multiple of 16 or of orenv_CountFileLines's 2048-byte blocks.
  for (const uint64_t largest : {uint64_t{5000}, uint64_t{3 << 20} + 1029}) {
    const SweepBuffer buffer = AllocateSweepBuffer(largest);
    ASSERT_NE(buffer.start, nullptr) << largest;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.start) % 16, 0u) << largest;
    EXPECT_GE(buffer.capacity, largest);
    EXPECT_EQ(buffer.capacity % reads::kOrenvBlockBytes, 0u) << largest;
    // What each contestant reads of the largest text lies within the margins, and is zero there.
    const uint32_t n = static_cast<uint32_t>(largest);
    EXPECT_LE(reads::OrenvReadEnd(0, n), buffer.capacity + kSampleTailMargin) << largest;
    for (const reads::ReadEnd end : reads::kCrLfReadEnds) {
      EXPECT_LE(end(0, n), buffer.capacity + kSampleTailMargin) << largest;
    }
    EXPECT_GE(kSampleLeadMargin, reads::kMostReadBefore);
    size_t nonZero = 0;
    for (const uint8_t* p = buffer.start - kSampleLeadMargin;
         p < buffer.start + buffer.capacity + kSampleTailMargin; ++p) {
      nonZero += *p != 0;
    }
    EXPECT_EQ(nonZero, 0u) << largest << ": the margins and the capacity are readable and zero";
  }
}

TEST(RunSweep, MeasuresEveryRoutineOnEveryTextAndLeavesTheSampleAlone) {
  ASSERT_TRUE(AllocateSampleBuffer());
  // A small loaded sample, to be found as it was afterwards.
  const std::string sample = "a loaded sample\r\n";
  std::copy(sample.begin(), sample.end(), SampleBuffer);
  SampleSize = static_cast<uint32_t>(sample.size());

  RunRecord record = StartRunRecord(false);
  record.repeat = kSweepMinRounds;
  StartSweep(record);
  SweepRecord& sweep = *record.sweep;
  ASSERT_EQ(sweep.routines.size(), kContestantCount);
  // A long text before short ones, so a short one would count what the long one left behind if
  // the bytes past it were not zeroed: contestant 1 reads up to 1024 bytes past the data and
  // getlines the rest of its last 16-byte block.
  sweep.texts.clear();
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) {
      for (const uint32_t bytes : {6000u, 1030u, 2047u, 4100u})
        sweep.texts.push_back({bytes, shape, mean, 0, 0});
    }
  }
  sweep.texts.push_back({3001, LineShape::kHoldout, 0, 0, 0});
  sweep.regimes = {{"small", 1030, 6000}};
  sweep.largestText = 6000;
  const SweepBuffer buffer = AllocateSweepBuffer(sweep.largestText);
  ASSERT_NE(buffer.start, nullptr);
  RunSweep(record, buffer);

  EXPECT_EQ(SampleSize, sample.size());
  EXPECT_EQ(std::string(SampleBuffer, SampleBuffer + sample.size()), sample);
  size_t nonZero = 0;
  for (uint32_t i = SampleSize; i < kSampleCapacity + kSampleTailMargin; ++i)
    nonZero += SampleBuffer[i] != 0;
  for (uint64_t i = 0; i < buffer.capacity + kSampleTailMargin; ++i)
    nonZero += buffer.start[i] != 0;
  EXPECT_EQ(nonZero, 0u) << "every byte past the sample, and all of the sweep's buffer, is zero";

  ASSERT_EQ(sweep.points.size(), sweep.texts.size() * kContestantCount);
  for (const SweepPoint& p : sweep.points) {
    const SweepText& t = sweep.texts[p.text];
    std::vector<uint8_t> text(t.bytes);
    const TextCounts counts =
        t.shape == LineShape::kHoldout
            ? GenerateHoldoutText(text.data(), t.bytes)
            : GenerateSweepText(text.data(), t.bytes, t.shape, t.meanLineLength);
    const std::string what = sweep.routines[p.routine] + " on " + std::to_string(t.bytes) + " " +
                             LineShapeName(t.shape) + " " + std::to_string(t.meanLineLength);
    EXPECT_EQ(t.lineEnds, counts.lineEnds) << what;
    EXPECT_EQ(t.blocks, counts.blocks) << what;
    EXPECT_EQ(p.cyclesPerCall.size(), kSweepMinRounds) << what;
    EXPECT_EQ(p.count, p.routine == 0 ? BlockLfCount(text) : counts.lineEnds) << what;
  }
  // One fit per routine, regime and shape, each over the four sizes at three means; the holdout
  // is in none.
  ASSERT_EQ(sweep.fits.size(), kContestantCount * 2);
  for (const SweepFit& f : sweep.fits) {
    ASSERT_TRUE(f.fit) << sweep.routines[f.routine] << ": " << f.refusal;
    EXPECT_EQ(f.fit->points, 12u);
  }
}

TEST(RunSweep, MeasuresOnlyTheContestantsAndTheLoadCeilingPastTheSampleCapacity) {
  RunRecord record = StartRunRecord(true);
  record.repeat = kSweepMinRounds;
  StartSweep(record);
  SweepRecord& sweep = *record.sweep;
  // One text past the capacity, one within it: slow peers on the first would take seconds.
  const uint32_t past = kSampleCapacity + 4096;
  sweep.texts = {{past, LineShape::kFixed, 120, 0, 0}, {1024, LineShape::kFixed, 120, 0, 0}};
  sweep.regimes = {{"small", 1024, 1024}, {"large", past, past}};
  sweep.largestText = past;
  const SweepBuffer buffer = AllocateSweepBuffer(sweep.largestText);
  ASSERT_NE(buffer.start, nullptr);
  RunSweep(record, buffer);
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  for (uint32_t r = 0; r < routines.size(); ++r) {
    const bool pastCapacity = !routines[r].budgeted;
    for (uint32_t t = 0; t < 2; ++t) {
      const auto measured =
          std::count_if(sweep.points.begin(), sweep.points.end(), [&](const SweepPoint& p) {
            return p.routine == r && p.text == t && p.cyclesPerCall.size() == kSweepMinRounds;
          });
      EXPECT_EQ(measured, t == 1 || pastCapacity ? 1 : 0) << sweep.routines[r] << ", text " << t;
    }
    for (const SweepFit& f : sweep.fits) {
      if (f.routine != r || f.regime != 1 || pastCapacity) continue;
      EXPECT_NE(f.refusal.find("not measured past the sample's 1000000 bytes"), std::string::npos)
          << sweep.routines[r] << ": " << f.refusal;
    }
  }
}

// A record with a sweep of two routines, two sizes, both shapes at one mean, one fit refused.
RunRecord SyntheticSweep() {
  RunRecord record;
  record.cpuLine = "Test CPU (SSE2)";
  record.callsPerMeasurement = 2000;
  SweepRecord sweep;
  sweep.caches = {{1, "data", 32768, 64, 2}, {2, "unified", 524288, 64, 0}};
  record.repeat = 5;
  sweep.routines = {"getlinesQX", "Byte<Loop> & \"co\""};
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t bytes : {1024u, 65536u})
      sweep.texts.push_back({bytes, shape, 32, bytes / 32, bytes / 40});
  }
  sweep.texts.push_back({4096, LineShape::kHoldout, 0, 130, 100});
  sweep.texts.push_back({70000, LineShape::kHoldout, 0, 2200, 1800});
  sweep.largestText = 134217728;
  sweep.sizeCap = "";
  sweep.regimes = {{"L1", 1024, 4096}, {"L2", 65536, 70000}};
  for (uint32_t t = 0; t < sweep.texts.size(); ++t) {
    for (uint32_t r = 0; r < 2; ++r) {
      const double median = (r + 1) * 1000.0 + t * 100;
      sweep.points.push_back(
          {r, t, sweep.texts[t].lineEnds, {900, 1000, 1100, 1200, 1300}, median});
    }
  }
  const CostFit fit = {{40, 20, 60},  {0.1, 0.09, 0.11}, {3.5, 3.0, 4.0}, {9, 7, 11}, 0.85, 9,
                       {20, 300, 250}};
  // Random lengths: fitted in L1, refused in L2, so that one holdout has a prediction and one not.
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t g = 0; g < 2; ++g) {
      sweep.fits.push_back({r, LineShape::kFixed, g, fit, ""});
      if (g == 0) {
        sweep.fits.push_back({r, LineShape::kRandom, g, fit, ""});
      } else {
        sweep.fits.push_back(
            {r, LineShape::kRandom, g, std::nullopt, "every point has the same size"});
      }
    }
  }
  record.sweep = sweep;
  return record;
}

TEST(SweepJson, ReadsBackAsTheRecordHoldsIt) {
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
      EXPECT_EQ(p.at("blocksWithLineEnd"), t.blocks);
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
      if (!fit.fit) {
        EXPECT_EQ(f.at("refused"), fit.refusal);
        EXPECT_FALSE(f.contains("cyclesPerLineEnd"));
        continue;
      }
      EXPECT_EQ(f.at("fixedCycles"), fit.fit->fixed.value);
      EXPECT_EQ(f.at("cyclesPerByte"), fit.fit->perByte.value);
      EXPECT_EQ(f.at("cyclesPerLineEnd"), fit.fit->perLineEnd.value);
      EXPECT_EQ(f.at("cyclesPerBlock"), fit.fit->perBlock.value);
      EXPECT_EQ(f.at("interval95").at("cyclesPerLineEnd"), nlohmann::json::array({3.0, 4.0}));
      EXPECT_EQ(f.at("interval95").at("cyclesPerBlock"), nlohmann::json::array({7.0, 11.0}));
      EXPECT_EQ(f.at("varianceInflation"),
                (nlohmann::json{{"bytes", 20}, {"lineEnds", 300}, {"blocksWithLineEnd", 250}}));
      EXPECT_EQ(f.at("r2"), 0.85);
      EXPECT_EQ(f.at("weakFit"), true);
      if (core) {
        EXPECT_DOUBLE_EQ(f.at("coreCyclesPerLineEnd").get<double>(), 3.5 * *core);
        EXPECT_DOUBLE_EQ(f.at("coreCyclesPerBlock").get<double>(), 9 * *core);
      } else {
        EXPECT_TRUE(f.at("coreCyclesPerLineEnd").is_null());
        EXPECT_TRUE(f.at("coreCyclesPerBlock").is_null());
      }
    }
    EXPECT_EQ(sweep.at("largestText"), 134217728);
    EXPECT_TRUE(sweep.at("sizeCap").is_null());
    EXPECT_EQ(sweep.at("blockBytes"), 32);
    // One holdout row per routine and holdout text: predicted from the random fit of its regime,
    // or refused with that fit's reason.
    ASSERT_EQ(sweep.at("holdout").size(), 4u);
    for (const nlohmann::json& h : sweep["holdout"]) {
      if (h.at("bytes") == 4096) {
        EXPECT_EQ(h.at("regime"), "L1");
        EXPECT_EQ(h.at("lineEnds"), 130);
        EXPECT_EQ(h.at("blocksWithLineEnd"), 100);
        const double predicted = 40 + 0.1 * 4096 + 3.5 * 130 + 9 * 100;
        EXPECT_DOUBLE_EQ(h.at("predictedCycles").get<double>(), predicted);
        EXPECT_DOUBLE_EQ(h.at("predictedOverMeasured").get<double>(),
                         predicted / h.at("measuredCycles").get<double>());
        EXPECT_TRUE(h.at("refused").is_null());
      } else {
        EXPECT_EQ(h.at("regime"), "L2");
        EXPECT_TRUE(h.at("predictedCycles").is_null());
        EXPECT_EQ(h.at("refused"), "every point has the same size");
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
    std::ofstream out(svgPath, std::ios::binary);
    out << SweepSvg(SyntheticSweep());
  }
  ASSERT_EQ(std::system(
                ("rsvg-convert --format png --output '" + pngPath + "' '" + svgPath + "'").c_str()),
            0);
  std::ifstream png(pngPath, std::ios::binary);
  std::string header(8, '\0');
  png.read(header.data(), 8);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  std::remove(svgPath.c_str());
  std::remove(pngPath.c_str());
}

}  // namespace
