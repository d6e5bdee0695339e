// The sweep's sizes around the cache levels, and its generated texts: size, line ends, line
// lengths, and the bytes that must never appear in them.
#include "measure/sweep_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Lies between the cache levels used below: 512 KiB is under it, while 1.25 MiB and 32 MiB are
// over it and get no check on both sides.
constexpr uint32_t kCapacity = 1000000;

TEST(SweepSizes, PlacesPointsOnBothSidesOfEveryLevelInRange) {
  const struct {
    const char* what;
    std::vector<uint64_t> caches;
  } cases[] = {
      {"this build machine: 32 KiB, 512 KiB, 32 MiB", {32768, 524288, 33554432}},
      {"an L2 of 1.25 MiB, past the capacity", {49152, 1310720, 31457280}},
      {"levels in any order, one of them repeated", {524288, 32768, 32768}},
      {"no levels reported", {}},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> sizes = SweepSizes(c.caches, kCapacity);
    // Also keeps front() and back() below from being called on an empty vector.
    ASSERT_GE(sizes.size(), 8u) << c.what;
    EXPECT_LE(sizes.size(), 14u) << c.what;
    EXPECT_EQ(sizes.front(), kSweepSmallestText) << c.what;
    EXPECT_EQ(sizes.back(), kCapacity) << c.what;
    for (size_t i = 1; i < sizes.size(); ++i) {
      EXPECT_GT(sizes[i], sizes[i - 1]) << c.what << ", size " << i;
      // Neighbouring sizes may differ by at most the factor kSweepMaxStep; the extra 1 leaves room
      // for rounding to whole bytes.
      EXPECT_LE(sizes[i], sizes[i - 1] * kSweepMaxStep + 1) << c.what << ", size " << i;
    }
    for (const uint64_t level : c.caches) {
      if (level >= kCapacity) continue;
      const auto inside = std::count_if(sizes.begin(), sizes.end(),
                                        [&](uint32_t s) { return s <= level && s >= level / 2; });
      // For the 524288 level this range ends at 1048576, so the capacity itself, 1000000, can
      // serve as the point outside.
      const auto outside = std::count_if(sizes.begin(), sizes.end(),
                                         [&](uint32_t s) { return s > level && s <= level * 2; });
      EXPECT_GE(inside, 1) << c.what << ", below " << level;
      EXPECT_GE(outside, 1) << c.what << ", above " << level;
    }
  }
}

TEST(GenerateSweepText, WritesCrLfLinesOfTheShapeAskedFor) {
  for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
    for (const uint32_t mean : kSweepMeanLineLengths) {
      for (const uint32_t size : {1024u, 5001u, 100000u}) {
        const std::string what = std::string(LineShapeName(shape)) + " " + std::to_string(mean) +
                                 ", " + std::to_string(size) + " bytes";
        std::vector<uint8_t> text(size + 1, 0xEE);  // one guard byte past the text
        const uint32_t lineEnds = GenerateSweepText(text.data(), size, shape, mean);
        ASSERT_EQ(text[size], 0xEE) << what << ": wrote past the text";
        // Drops the guard byte, so that the counts and scans below see only the text.
        text.pop_back();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lineEnds) << what;
        // CR and LF counts must both equal the returned number, so a text cut short may not end in
        // a lone CR.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), lineEnds) << what;
        EXPECT_EQ(std::count(text.begin(), text.end(), 0), 0) << what;
        // The lengths of the whole lines, CR LF included.
        std::vector<uint32_t> lengths;
        uint32_t start = 0;
        // Stops one byte early because the body reads text[i + 1]. With a line starting at 0 and
        // its CR at 30, the length is 32 and the next line starts at 32. An unfinished last line
        // is never added.
        for (uint32_t i = 0; i + 1 < size; ++i) {
          if (text[i] != '\r') continue;
          EXPECT_EQ(text[i + 1], '\n') << what << ", at " << i;
          lengths.push_back(i + 2 - start);
          start = i + 2;
        }
        ASSERT_FALSE(lengths.empty()) << what;
        if (shape == LineShape::kFixed) {
          EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), mean) << what;
          EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), mean) << what;
        } else {
          EXPECT_GE(*std::min_element(lengths.begin(), lengths.end()), 2u) << what;
          // Lengths from 2, a bare CR LF, to 2 * mean - 2 lie evenly around the mean: 2 to 62 for
          // a mean of 32.
          EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 2 * mean - 2) << what;
          if (size == 100000) {
            // After the scan, start is the total length of the whole lines. Only the largest text
            // is averaged, as it has enough lines for the 5% tolerance: about 3125 at a mean of
            // 32.
            const double average = static_cast<double>(start) / lengths.size();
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
  // Each match overwrites the last, so through ends just past the final CR LF. The tail after it
  // is left out, because there the smaller text was cut to fit its size and may differ.
  for (size_t i = 1; i < small.size(); ++i) {
    if (small[i - 1] == '\r' && small[i] == '\n') through = i + 1;
  }
  EXPECT_TRUE(std::equal(small.begin(), small.begin() + through, large.begin()));
}

}  // namespace
