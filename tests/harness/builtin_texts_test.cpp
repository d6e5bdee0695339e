// The layout of the built-in texts' region, and what each text holds.
#include "harness/builtin_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct Tally {
  size_t bytes = 0, crLf = 0, lf = 0, cr = 0;
};

Tally Count(const char* text) {
  Tally t;
  // The length ends at the terminator, so the guard pairs that follow a text are not counted.
  t.bytes = std::strlen(text);
  for (size_t i = 0; i < t.bytes; ++i) {
    t.lf += text[i] == '\n';
    t.cr += text[i] == '\r';
    // Reading text[i + 1] is within bounds even for the last character, where it meets the
    // terminator.
    t.crLf += text[i] == '\r' && text[i + 1] == '\n';
  }
  return t;
}

TEST(BuiltinTexts, HoldTheirLinesWithTheKnownCounts) {
  const struct {
    const char* name;
    const char* text;
    size_t bytes;
  } cases[] = {{"A", BuiltinTextA(), 2375}, {"B", BuiltinTextB(), 2411}};
  // A CR LF adds to all three tallies. With 100 pairs, 107 LF and 100 CR, each text therefore has
  // 7 lone LFs and no lone CR.
  for (const auto& c : cases) {
    const Tally t = Count(c.text);
    EXPECT_EQ(t.bytes, c.bytes) << c.name;
    EXPECT_EQ(t.crLf, 100u) << c.name;
    EXPECT_EQ(t.lf, 107u) << c.name;
    EXPECT_EQ(t.cr, 100u) << c.name;
  }
  EXPECT_EQ(std::strncmp(BuiltinTextA(), "A test\nstring\n\r\n\n\nThis is STRING A\r\n", 36), 0);
  EXPECT_EQ(std::strncmp(BuiltinTextB(), "B test string\r\nThis is string A\r\n", 33), 0);
}

TEST(BuiltinTexts, SitInOneRegionWithZeroBytesAndGuards) {
  const BuiltinTexts r = GetBuiltinTexts();
  const uintptr_t base = reinterpret_cast<uintptr_t>(r.region);
  EXPECT_EQ(base % 16, 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(BuiltinTextA()), r.region + r.offsetA);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(BuiltinTextB()), r.region + r.offsetB);
  // The region itself starts on a multiple of 16, so these remainders come from the offsets alone.
  EXPECT_EQ((base + r.offsetA) % 16, 5u) << "text A starts 5 past a multiple of 16";
  EXPECT_EQ((base + r.offsetB) % 16, 0u) << "text B is aligned";

  const struct { size_t offset, length; } texts[] = {{r.offsetA, 2375}, {r.offsetB, 2411}};
  for (const auto& t : texts) {
    EXPECT_EQ(r.region[t.offset - 1], 0) << "byte before the text at " << t.offset;
    EXPECT_EQ(r.region[t.offset + t.length], 0) << "terminator of the text at " << t.offset;
    for (size_t i = 0; i < kGuardPairs; ++i) {
      // The 1 steps over the terminator, and each guard pair takes two bytes.
      const size_t at = t.offset + t.length + 1 + 2 * i;
      EXPECT_EQ(r.region[at], '\r') << "guard pair " << i << " after the text at " << t.offset;
      EXPECT_EQ(r.region[at + 1], '\n') << "guard pair " << i << " after the text at " << t.offset;
    }
  }
  // Zero fill from A's guard up to B, and at least 16 readable bytes after B's guard.
  for (size_t i = r.offsetA + 2375 + 1 + 2 * kGuardPairs; i < r.offsetB; ++i) {
    EXPECT_EQ(r.region[i], 0) << "fill at " << i;
  }
  // The 7 fill bytes follow from A's start, its length and kGuardPairs; a change to any of them
  // can change the fill needed to bring B back to a multiple of 16.
  EXPECT_EQ(r.offsetB, r.offsetA + 2375 + 1 + 2 * kGuardPairs + 7);  // next multiple of 16
  EXPECT_GE(r.regionSize, r.offsetB + 2411 + 1 + 2 * kGuardPairs + 16);
}

}  // namespace
