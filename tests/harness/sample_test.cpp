// The sample buffer's guarantees and the built-in sample.
#include "harness/sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "counters/counters.h"

namespace {

TEST(SampleBuffer, IsAlignedAndZeroWithItsMargins) {
  ASSERT_TRUE(AllocateSampleBuffer());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(SampleBuffer) % 16, 0u);
  // Every byte the contestants may touch, from the lead margin to the tail margin, is readable
  // and zero before anything is loaded.
  size_t nonZero = 0;
  for (int64_t i = -int64_t{kSampleLeadMargin}; i < kSampleCapacity + kSampleTailMargin; ++i) {
    nonZero += SampleBuffer[i] != 0;
  }
  EXPECT_EQ(nonZero, 0u);
}

// The buffer of a sample past the designed one: the sample, every contestant's reads past it (the
// CR LF counters' tail and orenv_CountFileLines's rounding to the nearest block) inside the tail
// margin, at a multiple of 16; the designed buffer for any sample that fits it.
TEST(SampleBuffer, IsSizedToASampleLargerThanTheDesignedOne) {
  for (const uint32_t size : {0u, 999999u, kSampleCapacity, kSampleCapacity + 1, 1001472u, 1002495u,
                              3000000u, 50000000u, kLargestSample - 1, kLargestSample}) {
    const uint32_t capacity = SampleCapacityFor(size);
    EXPECT_GE(capacity, std::max(size, kSampleCapacity)) << size;
    EXPECT_EQ(capacity % 16, 0u) << size;
    EXPECT_LE(reads::OrenvReadEnd(0, size), size_t{capacity} + kSampleTailMargin) << size;
    EXPECT_LE(size_t{size} + reads::kMostReadPastCrLf, size_t{capacity} + kSampleTailMargin);
    if (size <= kSampleCapacity) {
      EXPECT_EQ(capacity, kSampleCapacity) << size;
    }
  }
}

// A file that holds less than its reported size loads as a short read; the bytes that did arrive
// must not stay in the buffer, where the contestants that read past the sample would count them.
// sysfs makes one: it reports 4096 bytes for each attribute, which holds a few (under Wine too, as
// the root of drive Z:).
TEST(LoadSample, AShortReadLeavesNoSampleAndAZeroBuffer) {
  ASSERT_TRUE(AllocateSampleBuffer());
  const char* const candidates[] = {"/sys/devices/system/cpu/online",
                                    "/sys/devices/system/cpu/possible",
                                    "/sys/kernel/mm/transparent_hugepage/enabled"};
  for (const char* path : candidates) {
    const platform::LoadResult result = LoadSample(path);
    if (result.status == platform::LoadStatus::kNotFound) continue;
    if (result.status != platform::LoadStatus::kShortRead || result.bytesRead == 0) {
      GTEST_SKIP() << path << " holds what it reports, so it cannot make a short read";
    }
    EXPECT_EQ(SampleSize, 0u);
    size_t nonZero = 0;
    for (int64_t i = -int64_t{kSampleLeadMargin}; i < kSampleCapacity + kSampleTailMargin; ++i) {
      nonZero += SampleBuffer[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u) << "after " << result.bytesRead << " of " << result.fileSize
                           << " bytes of " << path;
    return;
  }
  GTEST_SKIP() << "no sysfs here to make a short read with";
}

TEST(BuiltinSample, IsADeterministicCrLfTextOfTheStatedSize) {
  std::vector<uint8_t> first(kSampleCapacity), second(kSampleCapacity);
  const uint32_t size = GenerateBuiltinSample(first.data(), kSampleCapacity);
  ASSERT_EQ(size, kBuiltinSampleSize);
  EXPECT_EQ(GenerateBuiltinSample(second.data(), kSampleCapacity), size);
  EXPECT_EQ(first, second) << "the same bytes on every run";
  EXPECT_GE(size, 600000u);
  EXPECT_LE(size, 999999u);
  EXPECT_NE(size % 1024, 0u) << "a partial last block exercises the rounding";

  size_t lines = 0, blank = 0, longest = 0, lineStart = 0;
  for (size_t i = 0; i < size; ++i) {
    if (first[i] == '\n') {
      ASSERT_GT(i, 0u);
      ASSERT_EQ(first[i - 1], '\r') << "bare LF at " << i;
      const size_t length = i - 1 - lineStart;
      longest = std::max(longest, length);
      blank += length == 0;
      ++lines;
      lineStart = i + 1;
    } else if (first[i] == '\r') {
      ASSERT_LT(i + 1, size);
      ASSERT_EQ(first[i + 1], '\n') << "bare CR at " << i;
    } else {
      ASSERT_TRUE(first[i] >= 0x20 && first[i] < 0x7F) << "byte " << int{first[i]} << " at " << i;
    }
  }
  EXPECT_EQ(lineStart, size) << "ends with a line end";
  EXPECT_GT(blank, 0u);
  EXPECT_LE(longest, 122u);
  EXPECT_GT(lines, 20000u);
  EXPECT_LT(lines, 35000u);
}

TEST(BuiltinSample, RefusesABufferTooSmall) {
  std::vector<uint8_t> small(1000);
  EXPECT_EQ(GenerateBuiltinSample(small.data(), 1000), 0u);
}

TEST(ReadSampleFacts, HashesWithFnv1a64AndCountsTheLineEnds) {
  const struct {
    const char* what;
    std::string text;
    uint64_t hash;  // the published FNV-1a 64 values for "", "a" and "foobar"
    uint32_t crLfPairs, lfBytes;
  } cases[] = {
      {"nothing: the offset basis", "", 0xcbf29ce484222325u, 0, 0},
      {"one byte", "a", 0xaf63dc4c8601ec8cu, 0, 0},
      {"six bytes", "foobar", 0x85944171f73967e8u, 0, 0},
  };
  for (const auto& c : cases) {
    const SampleFacts f = ReadSampleFacts(reinterpret_cast<const uint8_t*>(c.text.data()),
                                          static_cast<uint32_t>(c.text.size()));
    EXPECT_EQ(f.fnv1a64, c.hash) << c.what;
    EXPECT_EQ(f.crLfPairs, c.crLfPairs) << c.what;
    EXPECT_EQ(f.lfBytes, c.lfBytes) << c.what;
  }
  // The line ends, and the note they call for: only LF bytes without any CR LF pair get one.
  const struct {
    const char* what;
    std::string text;
    uint32_t crLfPairs, lfBytes;
    bool note;
  } ends[] = {
      {"an LF first has no CR before it", "\nab\r\n", 1, 2, false},
      {"CR LF, a bare LF, CR LF", "\r\n\n\r\n", 2, 3, false},
      {"LF only: ordinary Linux text", "one\ntwo\n", 0, 2, true},
      {"a lone CR and no LF", "a\rb", 0, 0, false},
      {"no line ends", "abc", 0, 0, false},
  };
  for (const auto& c : ends) {
    const SampleFacts f = ReadSampleFacts(reinterpret_cast<const uint8_t*>(c.text.data()),
                                          static_cast<uint32_t>(c.text.size()));
    EXPECT_EQ(f.crLfPairs, c.crLfPairs) << c.what;
    EXPECT_EQ(f.lfBytes, c.lfBytes) << c.what;
    EXPECT_EQ(!SampleNote(f).empty(), c.note) << c.what;
  }
}

}  // namespace
