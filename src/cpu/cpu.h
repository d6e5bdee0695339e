// The processor: CPUID, the serialised time-stamp counter and the report's first line.
#pragma once

#include <cstdint>

struct CpuIdRegisters {
  uint32_t eax, ebx, ecx, edx;
};

// CPUID of leaf and subleaf (ECX; 0 for the leaves that have none).
CpuIdRegisters CpuId(uint32_t leaf, uint32_t subleaf = 0);

// The number of SSE extensions among SSE, SSE2, SSE3 and SSSE3 that CPUID leaf 1 reports: a count
// of set bits (EDX 25, EDX 26, ECX 0, ECX 9), not the highest extension present.
uint32_t SseLevel(uint32_t ecx, uint32_t edx);

// The 48-byte brand text from the three extended leaves (EAX, EBX, ECX, EDX of each, in order) and
// a zero byte after it.
struct BrandText {
  char bytes[49];
};
BrandText ReadBrandText();

// The processor line without a line end: the brand text, then " (SSE<level>)" unless level is 0.
// out holds at least kCpuLineSize bytes.
constexpr int kCpuLineSize = 64;
void FormatCpuLine(const BrandText& brand, uint32_t level, char* out);

// Prints the processor line of this machine through PrintText, leaves it in line (kCpuLineSize
// bytes) and returns its SSE level.
uint32_t PrintCpuLine(char* line);

// The wider vector extensions that the peers may use. Each counts only when the processor reports
// the instructions and the operating system has enabled the register state they need (XCR0), since
// a processor that has AVX2 under an OS that does not save YMM registers must not run it.
struct VectorExtensions {
  bool avx2;
  bool avx512bw;
};

// The decision from the raw values: the highest basic CPUID leaf (leaf 0 EAX), leaf 1 ECX, leaf 7
// (subleaf 0) EBX, and XCR0 as XGETBV reads it (pass 0 when leaf 1 reports no OSXSAVE, because
// XGETBV then does not exist).
VectorExtensions DecideVectorExtensions(uint32_t maxLeaf, uint32_t leaf1Ecx, uint32_t leaf7Ebx,
                                        uint64_t xcr0);

// The same for this processor and operating system.
VectorExtensions ReadVectorExtensions();

// Whether CPUID leaf 1 sets ECX bit 31, which processors leave clear and hypervisors set for their
// guests: a fact about the machine the figures come from, reported as read.
bool HypervisorBit();

// Whether LFENCE waits for every earlier instruction to complete before any later one starts
// (dispatch-serialising), decided from the vendor text of leaf 0 (EBX, EDX, ECX), the highest
// extended leaf (0x80000000 EAX) and leaf 0x80000021 EAX: always on Intel; on AMD and Hygon only
// when bit 2 of that leaf ("LFENCE always serialising") says so, since older parts need a model
// register set that a program cannot read; never on other vendors.
bool DecideLfenceSerialises(const CpuIdRegisters& leaf0, uint32_t maxExtendedLeaf,
                            uint32_t leaf80000021Eax);

// The same for this processor, read once.
bool LfenceSerialises();

// CPUID leaf 0 used only for its side effect: every earlier instruction completes before it, and
// no later one starts before it ends. The memory clobber also keeps the compiler from moving loads
// and stores across it.
inline void Serialise() {
  uint32_t a = 0, b, c = 0, d;
  __asm__ __volatile__("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d) : : "memory");
}

// Serialise, then read the time-stamp counter: without the CPUID the out-of-order core could read
// the counter before the code being timed has finished.
inline uint64_t SerialisedTimestamp() {
  Serialise();
  uint32_t low, high;
  __asm__ __volatile__("rdtsc" : "=a"(low), "=d"(high) : : "memory");
  return (static_cast<uint64_t>(high) << 32) | low;
}

// LFENCE, RDTSC, LFENCE: the counter is read after every earlier instruction has completed, and no
// later one starts before it is read. Only where LfenceSerialises(); it costs tens of ticks where
// CPUID, which a hypervisor intercepts, costs thousands and runs the host's code between the
// guest's instructions.
inline uint64_t FencedTimestamp() {
  uint32_t low, high;
  __asm__ __volatile__("lfence\n\trdtsc\n\tlfence" : "=a"(low), "=d"(high) : : "memory");
  return (static_cast<uint64_t>(high) << 32) | low;
}

// The cheapest ordered read of the counter here: FencedTimestamp when lfence is set (the caller's
// copy of LfenceSerialises()), else SerialisedTimestamp.
inline uint64_t OrderedTimestamp(bool lfence) {
  return lfence ? FencedTimestamp() : SerialisedTimestamp();
}
