// The processor line: the SSE count and how the brand text and count are put together.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds the processor-line helpers fixed register values and brand strings, so the expected
// results do not depend on the machine running the tests. Each test walks a table of cases and
// passes its inputs straight to one function: the SSE count, the formatted line, the
// vector-extension decision or the LFENCE decision. The tests share no mutable state and can run
// in any order.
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
  // For shorter text strncpy fills the rest of the 48 bytes with zeros; for text of exactly 48
  // characters it writes no terminator, which is the case full48 needs.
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
    // The longest case takes 56 bytes: 48 of brand, 7 for " (SSE2)" and the closing zero.
    char line[kCpuLineSize];
    // Filling with '#' keeps leftover zeros on the stack from standing in for a terminator that
    // FormatCpuLine must write itself.
    std::memset(line, '#', sizeof line);
    FormatCpuLine(Brand(c.brand.c_str()), c.level, line);
    EXPECT_EQ(std::string(line), c.line);
  }
}

TEST(DecideVectorExtensions, NeedsTheInstructionsAndTheRegisterStateTheSystemSaves) {
  constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;                        // leaf 1 ECX
  constexpr uint32_t kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Bw = 1u << 30;  // leaf 7 EBX
  constexpr uint32_t kEcx = kOsxsave | kAvx, kEbx = kAvx2 | kAvx512F | kAvx512Bw;
  // 0xE7 is 0x7 plus bits 5 to 7. The row with 0x3 lacks bit 2, the AVX state, so both answers are
  // false there.
  constexpr uint64_t kYmm = 0x7, kZmm = 0xE7;  // XCR0: x87, SSE, AVX; and opmask, ZMM
  const struct {
    const char* what;
    uint32_t maxLeaf, ecx, ebx;
    uint64_t xcr0;
    bool avx2, avx512bw;
  } cases[] = {
      {"everything reported and enabled", 7, kEcx, kEbx, kZmm, true, true},
      {"the system saves YMM but not ZMM state", 7, kEcx, kEbx, kYmm, true, false},
      {"no YMM state either", 7, kEcx, kEbx, 0x3, false, false},
      {"no OSXSAVE: XCR0 cannot be read, whatever it says", 7, kAvx, kEbx, kZmm, false, false},
      {"no AVX", 7, kOsxsave, kEbx, kZmm, false, false},
      {"leaf 7 does not exist", 6, kEcx, kEbx, kZmm, false, false},
      {"AVX-512F without BW", 7, kEcx, kAvx2 | kAvx512F, kZmm, true, false},
      {"AVX-512BW without F", 7, kEcx, kAvx2 | kAvx512Bw, kZmm, true, false},
      {"AVX-512 without AVX2", 7, kEcx, kAvx512F | kAvx512Bw, kZmm, false, true},
  };
  for (const auto& c : cases) {
    const VectorExtensions found = DecideVectorExtensions(c.maxLeaf, c.ecx, c.ebx, c.xcr0);
    EXPECT_EQ(found.avx2, c.avx2) << c.what;
    // Checked apart from avx2 because neither implies the other: the last row expects AVX-512BW
    // without AVX2.
    EXPECT_EQ(found.avx512bw, c.avx512bw) << c.what;
  }
}

}  // namespace

TEST(DecideLfenceSerialises, TrustsIntelAlwaysAndAmdOnlyWhenLeaf80000021SaysSo) {
  // The vendor text as leaf 0 returns it: EBX, EDX, ECX.
  const auto vendor = [](const char* text) {
    CpuIdRegisters r = {};
    // Copying four characters at a time puts the first in the lowest byte on x86, so "Genu"
    // becomes 0x756e6547. The text must have at least 12 characters.
    std::memcpy(&r.ebx, text, 4);
    std::memcpy(&r.edx, text + 4, 4);
    std::memcpy(&r.ecx, text + 8, 4);
    return r;
  };
  // 0x20204 has bits 2, 9 and 17 set, while ~kBit2 sets every bit except 2, so the two AMD rows
  // show that this bit alone decides.
  constexpr uint32_t kBit2 = 1u << 2;
  const struct {
    const char* what;
    const char* vendor;
    uint32_t maxExtended, leaf21Eax;
    bool serialises;
  } cases[] = {
      {"Intel, whatever the extended leaves say", "GenuineIntel", 0x80000008u, 0, true},
      {"AMD with LfenceAlwaysSerializing (this machine's Zen 5)", "AuthenticAMD", 0x80000021u,
       0x20204u, true},
      {"AMD without it: the kernel's model register cannot be read", "AuthenticAMD", 0x80000021u,
       ~kBit2, false},
      {"AMD without the leaf: its value is not a leaf 0x80000021", "AuthenticAMD", 0x80000020u,
       kBit2, false},
      {"Hygon with the bit", "HygonGenuine", 0x80000021u, kBit2, true},
      {"another vendor", "CentaurHauls", 0x80000021u, kBit2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideLfenceSerialises(vendor(c.vendor), c.maxExtended, c.leaf21Eax), c.serialises)
        << c.what;
  }
}
