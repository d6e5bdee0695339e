// The processor line: the SSE count and how the brand text and count are put together.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kSse = 1u << 25, kSse2 = 1u << 26;  // EDX
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9;  // ECX

TEST(SseLevel, CountsTheFourBitsThatAreSet) {
  const struct {
    uint32_t ecx, edx, level;
  } cases[] = {
      {0, 0, 0},
      {kSsse3, 0, 1},  // a count of bits, not the highest extension
      {0, kSse | kSse2, 2},
      {kSse3 | kSsse3, kSse | kSse2, 4},
      {~0u & ~(kSse3 | kSsse3), ~0u & ~(kSse | kSse2), 0},  // other feature bits do not count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SseLevel(c.ecx, c.edx), c.level) << "ecx " << c.ecx << ", edx " << c.edx;
  }
}

BrandText Brand(const char* text) {
  BrandText brand = {};
  std::strncpy(brand.bytes, text, 48);
  return brand;
}

TEST(FormatCpuLine, PutsTheBrandTextBeforeTheCount) {
  const std::string full48(48, 'X');
  const struct {
    std::string brand;
    uint32_t level;
    std::string line;
  } cases[] = {
      {"  Some CPU @ 2.0GHz", 4, "  Some CPU @ 2.0GHz (SSE4)"},  // leading blanks are kept
      {"Some CPU", 0, "Some CPU"},                               // no SSE: the brand alone
      {full48, 2, full48 + " (SSE2)"},                           // 48 characters, no zero inside
      {"", 3, " (SSE3)"},
  };
  for (const auto& c : cases) {
    char line[kCpuLineSize];
    std::memset(line, '#', sizeof line);
    FormatCpuLine(Brand(c.brand.c_str()), c.level, line);
    EXPECT_EQ(std::string(line), c.line);
  }
}

}  // namespace
