// The processor line: brand text and SSE count, read with CPUID.
#include "cpu/cpu.h"

#include <cstring>

#include "console/console.h"

// Reads processor facts with CPUID and turns them into the printed brand line and into yes-or-no
// answers about what the machine may run. Readers such as ReadVectorExtensions gather raw
// registers and hand them to a Decide function that touches no hardware, so the decision can be
// checked with made-up values. Order matters in the readers: the highest leaf is asked before a
// higher leaf is used, and OSXSAVE before XGETBV.
CpuIdRegisters CpuId(uint32_t leaf, uint32_t subleaf) {
  CpuIdRegisters r;
  __asm__ __volatile__("cpuid"
                       : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
                       : "a"(leaf), "c"(subleaf));
  return r;
}

uint32_t SseLevel(uint32_t ecx, uint32_t edx) {
  // Each term is 0 or 1, so the result is 0 to 4: EDX bits 25 and 26 with ECX bit 0 give 3.
  return ((edx >> 25) & 1) + ((edx >> 26) & 1) + (ecx & 1) + ((ecx >> 9) & 1);
}

BrandText ReadBrandText() {
  BrandText brand = {};
  // The extended leaves are used without asking leaf 0x80000000 first whether they exist.
  for (uint32_t i = 0; i < 3; ++i) {
    const CpuIdRegisters r = CpuId(0x80000002u + i);
    const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
    std::memcpy(brand.bytes + 16 * i, words, sizeof words);
  }
  brand.bytes[48] = 0;
  return brand;
}

void FormatCpuLine(const BrandText& brand, uint32_t level, char* out) {
  // The bound of 48 holds even for a brand without padding; with a one-digit level the line then
  // takes 48 + 5 + 1 + 1 characters and a zero, 56 of the 64 bytes.
  const size_t length = strnlen(brand.bytes, 48);
  std::memcpy(out, brand.bytes, length);
  char* p = out + length;
  if (level != 0) {
    std::memcpy(p, " (SSE", 5);
    p += 5;
    FormatDecimal(static_cast<int32_t>(level), p);
    p += std::strlen(p);
    *p++ = ')';
  }
  *p = 0;
}

uint32_t PrintCpuLine(char* line) {
  const BrandText brand = ReadBrandText();
  const CpuIdRegisters features = CpuId(1);
  const uint32_t level = SseLevel(features.ecx, features.edx);
  std::memset(line, 0, kCpuLineSize);  // zeroed, so the word-wise length never meets stale bytes
  FormatCpuLine(brand, level, line);
  PrintText(line);
  return level;
}

namespace {

constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;                        // leaf 1 ECX
constexpr uint32_t kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Bw = 1u << 30;  // leaf 7 EBX
constexpr uint64_t kXmmYmmState = 0x6;               // XCR0: SSE and AVX state
constexpr uint64_t kZmmState = 0xE0 | kXmmYmmState;  // and opmask, ZMM0-15 upper, ZMM16-31

// XCR0, the register state the operating system saves. Only valid when CPUID reports OSXSAVE:
// without it the instruction faults.
uint64_t ReadXcr0() {
  uint32_t low, high;
  __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

VectorExtensions DecideVectorExtensions(uint32_t maxLeaf, uint32_t leaf1Ecx, uint32_t leaf7Ebx,
                                        uint64_t xcr0) {
  VectorExtensions found = {false, false};
  // Both bits are required, hence the comparison with the whole mask rather than with zero.
  if (maxLeaf < 7 || (leaf1Ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return found;
  found.avx2 = (xcr0 & kXmmYmmState) == kXmmYmmState && (leaf7Ebx & kAvx2) != 0;
  // An XCR0 of 0x7 passes the AVX2 state test but fails this one, which needs all of 0xE6; 0xE7
  // passes both.
  found.avx512bw = (xcr0 & kZmmState) == kZmmState &&
                   (leaf7Ebx & (kAvx512F | kAvx512Bw)) == (kAvx512F | kAvx512Bw);
  return found;
}

VectorExtensions ReadVectorExtensions() {
  const uint32_t maxLeaf = CpuId(0).eax;
  const uint32_t leaf1Ecx = CpuId(1).ecx;
  const uint32_t leaf7Ebx = maxLeaf >= 7 ? CpuId(7).ebx : 0;  // CpuId asks for subleaf 0
  // The 0 used without OSXSAVE fails both state tests, so neither extension is reported.
  const uint64_t xcr0 = (leaf1Ecx & kOsxsave) != 0 ? ReadXcr0() : 0;
  return DecideVectorExtensions(maxLeaf, leaf1Ecx, leaf7Ebx, xcr0);
}

bool HypervisorBit() {
  return (CpuId(1).ecx >> 31) != 0;
}

bool DecideLfenceSerialises(const CpuIdRegisters& leaf0, uint32_t maxExtendedLeaf,
                            uint32_t leaf80000021Eax) {
  // The thirteenth byte stays zero and ends the text for strcmp.
  char vendor[13] = {};
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  if (std::strcmp(vendor, "GenuineIntel") == 0) return true;
  const bool amdLike =
      std::strcmp(vendor, "AuthenticAMD") == 0 || std::strcmp(vendor, "HygonGenuine") == 0;
  constexpr uint32_t kLfenceAlwaysSerialising = 1u << 2;
  return amdLike && maxExtendedLeaf >= 0x80000021u &&
         (leaf80000021Eax & kLfenceAlwaysSerialising) != 0;
}

bool LfenceSerialises() {
  // A static local is initialised once, even with several threads calling, so later calls run no
  // CPUID.
  static const bool serialises = [] {
    const uint32_t maxExtended = CpuId(0x80000000u).eax;
    return DecideLfenceSerialises(CpuId(0), maxExtended,
                                  maxExtended >= 0x80000021u ? CpuId(0x80000021u).eax : 0);
  }();
  return serialises;
}
