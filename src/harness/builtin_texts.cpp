// Builds the region of the two built-in texts at compile time from their line tables.
#include "harness/builtin_texts.h"

#include <array>
#include <string_view>

#include "counters/read_allowance.h"

namespace {

struct LineRun {
  std::string_view line;
  size_t repeat;
};

// 2375 bytes: 100 CR LF pairs; the lines marked BAD end in a bare LF that must not count.
constexpr LineRun kTextA[] = {
    {"A test\n", 1},
    {"string\n", 1},
    {"\r\n", 1},
    {"\n", 2},
    {"This is STRING A\r\n", 1},
    {"This is a very very BAD STRING B\n", 1},
    {"This is a test string\r\n", 97},
    {"This is a very BAD test string\n", 1},
    {"This is a really, really good test string\n", 1},
    {"\r\n", 1},
};

// 2411 bytes: 100 CR LF pairs.
constexpr LineRun kTextB[] = {
    {"B test string\r\n", 1},
    {"This is string A\r\n", 1},
    {"This is a BAD string B\n", 1},
    {"This is BAD string C\n", 1},
    {"And BAD string D\n", 1},
    {"This is string B\r\n", 1},
    {"And BAD E\n", 1},
    {"This is a test string\r\n", 95},
    {"This is a BAD test string\n", 1},
    {"This is a good test string\r\n", 1},
    {"This is a BAD test string\n", 1},
    {"This is a test string\n", 1},
    {"\r\n", 1},
};

template <size_t N>
constexpr size_t TextSize(const LineRun (&runs)[N]) {
  size_t size = 0;
  for (const LineRun& run : runs) size += run.line.size() * run.repeat;
  return size;
}

constexpr size_t RoundUp16(size_t n) {
  return (n + 15) / 16 * 16;
}

constexpr size_t Larger(size_t a, size_t b) {
  return a > b ? a : b;
}

// The end of what a CR LF counter may read when it counts the text of `length` bytes at `offset`
// in the region (which is 16-byte aligned), by the counters' read facts.
constexpr size_t CountersReadEnd(size_t offset, size_t length) {
  const size_t alignment = offset % 16;
  const uint32_t n = static_cast<uint32_t>(length);
  return offset +
         Larger(Larger(reads::QxReadEnd(alignment, n), reads::GetlinesReadEnd(alignment, n)),
                reads::CompteurReadEnd(alignment, n));
}

// What follows each text: its zero terminator, then the guard pairs.
constexpr size_t kTrailer = 1 + 2 * kGuardPairs;
constexpr size_t kOffsetA = 5;
constexpr size_t kOffsetB = RoundUp16(kOffsetA + TextSize(kTextA) + kTrailer);
// At least 16 readable bytes after B's guard, and every read a counter may make on either text.
constexpr size_t kReadableAfterGuard = 16;
constexpr size_t kRegionSize =
    RoundUp16(Larger(kOffsetB + TextSize(kTextB) + kTrailer + kReadableAfterGuard,
                     Larger(CountersReadEnd(kOffsetA, TextSize(kTextA)),
                            CountersReadEnd(kOffsetB, TextSize(kTextB)))));
static_assert(kOffsetA >= reads::kMostReadBefore, "a read before text A leaves the region");

template <size_t N, size_t R>
constexpr void Place(std::array<uint8_t, R>& region, size_t at, const LineRun (&runs)[N]) {
  for (const LineRun& run : runs) {
    for (size_t i = 0; i < run.repeat; ++i) {
      for (char c : run.line) region[at++] = static_cast<uint8_t>(c);
    }
  }
  region[at++] = 0;
  for (size_t i = 0; i < kGuardPairs; ++i) {
    region[at++] = '\r';
    region[at++] = '\n';
  }
}

constexpr std::array<uint8_t, kRegionSize> BuildRegion() {
  std::array<uint8_t, kRegionSize> region{};  // zero fill everywhere else
  Place(region, kOffsetA, kTextA);
  Place(region, kOffsetB, kTextB);
  return region;
}

alignas(16) constexpr std::array<uint8_t, kRegionSize> kRegion = BuildRegion();
static_assert(CountersReadEnd(kOffsetB, TextSize(kTextB)) <= kRegion.size() &&
                  CountersReadEnd(kOffsetA, TextSize(kTextA)) <= kRegion.size(),
              "a counter's read on a built-in text leaves the region");

}  // namespace

BuiltinTexts GetBuiltinTexts() {
  return {kRegion.data(), kRegion.size(), kOffsetA, kOffsetB};
}

const char* BuiltinTextA() {
  return reinterpret_cast<const char*>(kRegion.data() + kOffsetA);
}

const char* BuiltinTextB() {
  return reinterpret_cast<const char*>(kRegion.data() + kOffsetB);
}
