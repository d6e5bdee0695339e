// The processor line: brand text and SSE count, read with CPUID.
#include "cpu/cpu.h"

#include <cstring>

#include "console/console.h"

CpuIdRegisters CpuId(uint32_t leaf) {
  CpuIdRegisters r;
  __asm__ __volatile__("cpuid"
                       : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
                       : "a"(leaf), "c"(0));
  return r;
}

uint32_t SseLevel(uint32_t ecx, uint32_t edx) {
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

void PrintCpuLine() {
  const BrandText brand = ReadBrandText();
  const CpuIdRegisters features = CpuId(1);
  char line[kCpuLineSize] = {};
  FormatCpuLine(brand, SseLevel(features.ecx, features.edx), line);
  PrintText(line);
}
