// The sweep's sizes around the cache levels and past the last, and its generated texts: size, line
// ends, blocks with a line end, line lengths, and the bytes that must never appear in them.
#include "measure/sweep_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCapacity = 1000000;
constexpr uint64_t MiB = 1 << 20;

// Levels of the given sizes, the last one shared (an L3) when lastShared is set.
std::vector<SweepLevel> Levels(std::vector<uint64_t> bytes, bool lastShared = true) {
  std::vector<SweepLevel> levels;
  for (size_t i = 0; i < bytes.size(); ++i) {
    levels.push_back({bytes[i], lastShared && i + 1 == bytes.size()});
  }
  return levels;
}

TEST(SweepTopSize, RunsToFourTimesTheLargestLevelWithinTheCap) {
  const struct {
    const char* what;
    std::vector<uint64_t> caches;
    uint64_t top;
    const char* cap;  // a part of the reason, or empty for none
  } cases[] = {
      {"this build machine: 48 KiB, 1 MiB, 32 MiB", {49152, MiB, 32 * MiB}, 128 * MiB, ""},
      {"levels in any order", {32 * MiB, 49152, MiB}, 128 * MiB, ""},
      {"a 96 MiB L3: 384 MiB would pass the cap", {49152, MiB, 96 * MiB}, 256 * MiB, "96 MiB"},
      {"a huge level from a confused CPUID", {32768, 4096 * MiB}, 256 * MiB, "4096 MiB"},
      {"no levels reported: the sample's capacity", {}, kCapacity, ""},
  };
  for (const auto& c : cases) {
    const SweepTop top = SweepTopSize(Levels(c.caches), kCapacity);
    EXPECT_EQ(top.bytes, c.top) << c.what;
    if (*c.cap == '\0') {
      EXPECT_EQ(top.cap, "") << c.what;
    } else {
      EXPECT_NE(top.cap.find(c.cap), std::string::npos) << c.what << ": " << top.cap;
      EXPECT_NE(top.cap.find("256 MiB"), std::string::npos) << c.what << ": " << top.cap;
    }
  }
}

TEST(SweepSizes, KeepsClearOfEveryLevelAndReachesPastTheLast) {
  const struct {
    const char* what;
    std::vector<SweepLevel> caches;
  } cases[] = {
      {"this build machine: 48 KiB, 1 MiB, 32 MiB shared", Levels({49152, MiB, 32 * MiB})},
      {"the same with an L3 of its own", Levels({49152, MiB, 32 * MiB}, false)},
      {"32 KiB, 512 KiB, 32 MiB", Levels({32768, 524288, 32 * MiB})},
      {"an L2 of 1.25 MiB, past the capacity", Levels({49152, 1310720, 30 * MiB})},
      {"two levels whose zones meet (1 MiB, 1.5 MiB)", Levels({32768, MiB, 1572864}, false)},
      {"levels in any order, one of them repeated", Levels({524288, 32768, 32768, 8 * MiB})},
      {"a huge level: sizes capped inside its zone", Levels({32768, MiB, 256 * MiB})},
      {"no levels reported", {}},
  };
  for (const auto& c : cases) {
    const uint64_t top = SweepTopSize(c.caches, kCapacity).bytes;
    const std::vector<uint32_t> sizes = SweepSizes(c.caches, top, kCapacity);
    ASSERT_GE(sizes.size(), 8u) << c.what;
    EXPECT_LE(sizes.size(), 22u) << c.what;
    EXPECT_EQ(sizes.front(), kSweepSmallestText) << c.what;
    if (!NearCacheLevel(top, c.caches)) {
      EXPECT_EQ(sizes.back(), top) << c.what;
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
      for (const SweepLevel& level : c.caches) {
        // Within a quarter of a level's size: what no point may be; nor past a quarter of a
        // shared one and below twice its size.
        EXPECT_FALSE(sizes[i] * 4 > level.bytes * 3 && sizes[i] * 4 < level.bytes * 5)
            << c.what << ": " << sizes[i] << " lies within 25% of " << level.bytes;
        if (level.shared) {
          EXPECT_FALSE(sizes[i] * 4 > level.bytes && sizes[i] < level.bytes * 2)
              << c.what << ": " << sizes[i] << " lies in the zone of the shared " << level.bytes;
        }
      }
      EXPECT_FALSE(NearCacheLevel(sizes[i], c.caches)) << c.what << ", " << sizes[i];
      if (i == 0) continue;
      EXPECT_GT(sizes[i], sizes[i - 1]) << c.what << ", size " << i;
      // The step is kept but across a zone, where there is no size to take.
      bool acrossZone = false;
      for (const SweepLevel& level : c.caches) {
        acrossZone |= sizes[i - 1] <= ZoneBelow(level) && sizes[i] >= ZoneAbove(level);
      }
      // Past the capacity, under a shared level's zone, the steps are the shorter ones.
      bool underShared = false;
      for (const SweepLevel& level : c.caches) {
        underShared |= level.shared && sizes[i - 1] >= kCapacity && sizes[i] <= ZoneBelow(level);
      }
      const double most = sizes[i] <= kCapacity ? kSweepMaxStep
                          : underShared         ? kSweepMaxStepShared
                                                : kSweepMaxStepPast;
      if (!acrossZone) {
        EXPECT_LE(sizes[i], sizes[i - 1] * most + 1) << c.what << ", size " << i;
      }
    }
    // Every level in range has sizes in it and sizes past it, within twice its size or, where
    // the zones of two levels meet, past the upper one's zone.
    for (const SweepLevel& level : c.caches) {
      if (ZoneAbove(level) > top) continue;
      const auto inside = std::count_if(sizes.begin(), sizes.end(), [&](uint32_t s) {
        return s <= level.bytes && s >= ZoneBelow(level) * 2 / 3;
      });
      const auto outside = std::count_if(sizes.begin(), sizes.end(), [&](uint32_t s) {
        return s > level.bytes && s <= level.bytes * 3;
      });
      EXPECT_GE(inside, 1) << c.what << ", below " << level.bytes;
      EXPECT_GE(outside, 1) << c.what << ", above " << level.bytes;
    }
  }
}

// The counts a text's bytes give: CR LF pairs and the 32-byte blocks from its start with an LF.
// (Its surprises are CountLineEnds's, whose predictor the tests below check on texts of known
// branches.)
TextCounts CountOf(const std::vector<uint8_t>& text) {
  TextCounts counts = {};
  for (size_t block = 0; block < text.size(); block += kLineEndBlockBytes) {
    const auto end = text.begin() + std::min(text.size(), block + kLineEndBlockBytes);
    counts.blocks += std::find(text.begin() + block, end, '\n') != end;
  }
  for (size_t i = 1; i < text.size(); ++i)
    counts.lineEnds += text[i - 1] == '\r' && text[i] == '\n';
  return counts;
}

// The lengths of the whole lines of text, CR LF included; checks that every CR is followed by LF
// and every LF follows a CR.
std::vector<uint32_t> LineLengths(const std::vector<uint8_t>& text, const std::string& what) {
  std::vector<uint32_t> lengths;
  uint32_t start = 0;
  for (uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << what << ", at " << i;
    }
    if (text[i] != '\r') continue;
    EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << ", at " << i;
    lengths.push_back(i + 2 - start);
    start = i + 2;
  }
  return lengths;
}

// The text a generator writes into size bytes, checked on the way: nothing written past them
// (a guard byte), no zero byte, and the counts it returns those of its bytes.
template <typename Generate>
std::vector<uint8_t> GeneratedText(uint32_t size, const std::string& what, Generate generate) {
  std::vector<uint8_t> text(size + 1, 0xEE);
  const TextCounts counts = generate(text.data());
  EXPECT_EQ(text[size], 0xEE) << what << ": wrote past the text";
  text.pop_back();
  const TextCounts truth = CountOf(text);
  EXPECT_EQ(counts.lineEnds, truth.lineEnds) << what;
  EXPECT_EQ(counts.blocks, truth.blocks) << what;
  // Written line by line, counted as the text's bytes count: the same branches in the same order.
  const TextCounts counted = CountLineEnds(text.data(), size);
  EXPECT_EQ(counts.surprises, counted.surprises) << what;
  EXPECT_EQ(counts.learnedSurprises, counted.learnedSurprises) << what;
  EXPECT_EQ(std::count(text.begin(), text.end(), 0), 0) << what;
  return text;
}

TEST(GenerateSweepText, WritesCrLfLinesOfTheShapeAskedFor) {
  const struct {
    LineShape shape;
    std::vector<uint32_t> means;
  } shapes[] = {
      {LineShape::kFixed, {std::begin(kSweepMeanLineLengths), std::end(kSweepMeanLineLengths)}},
      {LineShape::kRandom, {std::begin(kSweepMeanLineLengths), std::end(kSweepMeanLineLengths)}},
      {LineShape::kReal, {std::begin(kSweepRealMeans), std::end(kSweepRealMeans)}}};
  for (const auto& [shape, means] : shapes) {
    for (const uint32_t mean : means) {
      for (const uint32_t size : {1024u, 5001u, 100000u}) {
        const std::string what = std::string(LineShapeName(shape)) + " " + std::to_string(mean) +
                                 ", " + std::to_string(size) + " bytes";
        TextCounts counts = {};
        const LineShape asked = shape;  // a structured binding, which a lambda may not capture
        const std::vector<uint8_t> text = GeneratedText(size, what, [&](uint8_t* at) {
          return counts = GenerateSweepText(at, size, asked, mean);
        });
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), counts.lineEnds) << what;
        const std::vector<uint32_t> lengths = LineLengths(text, what);
        ASSERT_FALSE(lengths.empty()) << what;
        const double average = static_cast<double>(text.size()) / lengths.size();
        if (shape == LineShape::kFixed) {
          EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), mean) << what;
          EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), mean) << what;
          // Lines that fill whole blocks, or a block several each, repeat one count per block:
          // only the first blocks surprise. (120-byte lines repeat every 15 blocks, which the
          // model learns too: the case table below.)
          if (kLineEndBlockBytes % mean == 0 || mean % kLineEndBlockBytes == 0) {
            EXPECT_LE(counts.surprises, kSurpriseHistory + 2) << what;  // and the cut last line
          }
        } else if (shape == LineShape::kReal) {
          // The table's lengths: one line in eight blank, some far past the mean, and a surprise
          // on more than half the blocks with a line end.
          const auto blank = std::count(lengths.begin(), lengths.end(), 2u);
          const auto longLines = std::count_if(lengths.begin(), lengths.end(),
                                               [&](uint32_t n) { return n > 3 * mean; });
          EXPECT_GT(blank * 12, static_cast<long>(lengths.size())) << what;
          if (size == 100000) {
            EXPECT_GT(longLines, 0) << what;
            EXPECT_NEAR(average, mean, 0.1 * mean) << what;
            EXPECT_GT(counts.surprises * 2, counts.blocks) << what;
          }
        } else {
          EXPECT_GE(*std::min_element(lengths.begin(), lengths.end()), 2u) << what;
          EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 2 * mean - 2) << what;
          if (size == 100000) {
            EXPECT_NEAR(average, mean, 0.05 * mean) << what;
          }
        }
      }
    }
  }
}

TEST(GenerateSweepText, ASmallerTextIsTheStartOfALargerOne) {
  std::vector<uint8_t> small(3000), large(9000);
  GenerateSweepText(small.data(), 3000, LineShape::kRandom, 32);
  GenerateSweepText(large.data(), 9000, LineShape::kRandom, 32);
  // Up to the cut last line: the bytes through the last CR LF of the smaller text agree.
  size_t through = 0;
  for (size_t i = 1; i < small.size(); ++i) {
    if (small[i - 1] == '\r' && small[i] == '\n') through = i + 1;
  }
  EXPECT_TRUE(std::equal(small.begin(), small.begin() + through, large.begin()));
}

TEST(GenerateHoldoutText, WritesARealLookingCrLfText) {
  for (const uint32_t size : {2u, 3u, 6144u, 240795u}) {
    const std::string what = std::to_string(size) + " bytes";
    const std::vector<uint8_t> text =
        GeneratedText(size, what, [&](uint8_t* at) { return GenerateHoldoutText(at, size); });
    const std::vector<uint32_t> lengths = LineLengths(text, what);
    ASSERT_FALSE(lengths.empty()) << what;
    if (size < 1000) continue;
    // Shaped like source: blank lines, indented ones, comments past 100 bytes, a mean near 30.
    const auto blank = std::count(lengths.begin(), lengths.end(), 2u);
    const auto longLines =
        std::count_if(lengths.begin(), lengths.end(), [](uint32_t n) { return n > 100; });
    EXPECT_GT(blank, 0) << what;
    EXPECT_GT(longLines, 0) << what;
    const std::string bytes(text.begin(), text.end());
    EXPECT_NE(bytes.find("\r\n    "), std::string::npos) << what << ": no indented line";
    EXPECT_NE(bytes.find("// "), std::string::npos) << what << ": no comment";
    const double average = static_cast<double>(size) / lengths.size();
    EXPECT_GT(average, 20) << what;
    EXPECT_LT(average, 50) << what;
  }
}

}  // namespace

namespace {

// A text of kBlocks 32-byte blocks of letters, with the line ends that lineEndsIn(block) asks for
// in each (CR LF pairs 3 bytes apart from byte 1, so none straddles a block).
template <typename LineEnds>
std::vector<uint8_t> TextOfBlocks(uint32_t blocks, LineEnds lineEndsIn) {
  std::vector<uint8_t> text(size_t{blocks} * kLineEndBlockBytes, 'a');
  for (uint32_t block = 0; block < blocks; ++block) {
    uint8_t* at = text.data() + size_t{block} * kLineEndBlockBytes;
    for (uint32_t k = 0, n = lineEndsIn(block); k < n; ++k)
      at[1 + 3 * k] = '\r', at[2 + 3 * k] = '\n';
  }
  return text;
}

// Blocks of one line end each, past the first 64 one in eight at random with two; odd, when
// given, counts the blocks of two.
std::vector<uint8_t> OddBlocks(uint32_t blocks, uint32_t* odd = nullptr) {
  uint32_t lcg = 12345, two = 0;
  std::vector<uint8_t> text = TextOfBlocks(blocks, [&](uint32_t block) {
    lcg = lcg * 1103515245u + 12345u;
    const bool pair = block > 64 && (lcg >> 16) % 8 == 0;
    two += pair;
    return pair ? 2u : 1u;
  });
  if (odd != nullptr) *odd = two;
  return text;
}

// A sweep text of bytes bytes, checked as GeneratedText checks it.
std::vector<uint8_t> Generated(uint32_t bytes, LineShape shape, uint32_t mean) {
  return GeneratedText(bytes, LineShapeName(shape),
                       [&](uint8_t* at) { return GenerateSweepText(at, bytes, shape, mean); });
}

}  // namespace

// The surprises are the walks' branches that the model predictor misses: an entry per block and
// one per line end in it. Cases of known branches, in surprises per block with a line end. Where
// every block is alike, or lines repeat with a period, only the first periods miss: 120-byte lines
// repeat every 15 blocks, 19 branches, past what the short history places, which alone misses one
// block with a line end in four there. An odd block of two line ends at random costs at least its
// second line end, which nothing foretells, and at most that and the exit after it; random
// lengths miss on most blocks.
TEST(CountLineEnds, SurprisesAreTheBranchesTheModelPredictorMisses) {
  constexpr uint32_t kBlocks = 6000, kBytes = kBlocks * kLineEndBlockBytes;
  uint32_t odd = 0;
  const std::vector<uint8_t> oddBlocks = OddBlocks(kBlocks, &odd);
  const struct {
    const char* what;
    std::vector<uint8_t> text;
    double fewest, most;
  } cases[] = {
      {"no line end", TextOfBlocks(kBlocks, [](uint32_t) { return 0u; }), 0, 0},
      {"one line end a block", TextOfBlocks(kBlocks, [](uint32_t) { return 1u; }), 0, 0.01},
      {"a line end every 120 bytes", Generated(kBytes, LineShape::kFixed, 120), 0, 0.05},
      {"an odd block of two now and then", oddBlocks, 1.0 * odd / kBlocks, 2.0 * odd / kBlocks},
      {"lengths drawn from 2 to 62", Generated(kBytes, LineShape::kRandom, 32), 0.6, 1.2},
  };
  ASSERT_GT(odd, 500u);
  for (const auto& c : cases) {
    const TextCounts counts = CountLineEnds(c.text.data(), static_cast<uint32_t>(c.text.size()));
    const double perBlock = counts.blocks == 0 ? 0 : 1.0 * counts.surprises / counts.blocks;
    EXPECT_GE(perBlock, c.fewest) << c.what << ": " << counts.surprises << " of " << counts.blocks;
    EXPECT_LE(perBlock, c.most) << c.what << ": " << counts.surprises << " of " << counts.blocks;
  }
}

// A second reading is the same predictor again, taught by the first: where the table holds what
// the first missed (kSurpriseLongEntries entries, one place for each history, so that a few share
// one), it misses fewer than two in five of those; where the misses far outnumber its entries,
// most of them again. Cases in the second reading's share of the first's.
TEST(CountLineEnds, ASecondReadingFindsWhatTheFirstTaughtWhereTheTableHoldsIt) {
  constexpr uint32_t kSmall = 6000 * kLineEndBlockBytes, kLarge = 4u << 20;
  const std::vector<uint8_t> oddBlocks = OddBlocks(6000);
  const struct {
    const char* what;
    std::vector<uint8_t> text;
    double fewest, most;
  } cases[] = {
      {"an odd block of two now and then", oddBlocks, 0, 0.4},
      {"192000 bytes of lengths drawn from 2 to 62", Generated(kSmall, LineShape::kRandom, 32), 0,
       0.4},
      {"4 MiB of lengths drawn from 2 to 14, 100000 misses and more",
       Generated(kLarge, LineShape::kRandom, 8), 0.8, 1.0},
  };
  for (const auto& c : cases) {
    const TextCounts counts = CountLineEnds(c.text.data(), static_cast<uint32_t>(c.text.size()));
    ASSERT_GT(counts.surprises, 500u) << c.what;
    const double share = 1.0 * counts.learnedSurprises / counts.surprises;
    EXPECT_GE(share, c.fewest) << c.what << ": " << counts.learnedSurprises << " of "
                               << counts.surprises;
    EXPECT_LE(share, c.most) << c.what << ": " << counts.learnedSurprises << " of "
                             << counts.surprises;
  }
  // Without readings, the line ends and blocks alone.
  const TextCounts none =
      CountLineEnds(oddBlocks.data(), static_cast<uint32_t>(oddBlocks.size()), Readings::kNone);
  EXPECT_EQ(none.surprises, 0u);
  EXPECT_EQ(none.blocks, 6000u);
}
