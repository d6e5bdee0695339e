// Cache levels from CPUID: the deterministic cache leaves and the legacy AMD fallback.
#include "cpu/caches.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kIntelCacheLeaf = 4;
constexpr uint32_t kAmdCacheLeaf = 0x8000001Du;
constexpr uint32_t kAmdL1Leaf = 0x80000005u;
constexpr uint32_t kAmdL2L3Leaf = 0x80000006u;
constexpr uint32_t kTopologyExtensions = 1u << 22;  // leaf 0x80000001 ECX: leaf 0x8000001D exists
constexpr uint32_t kMaxSubleaves = 16;              // a guard against a leaf that never ends

uint32_t Bits(uint32_t value, int low, int high) {
  return (value >> low) & ((2u << (high - low)) - 1);
}

enum class Vendor { kIntel, kAmd, kOther };

Vendor ReadVendor(const CpuIdRegisters& leaf0) {
  char name[13] = {};
  std::memcpy(name, &leaf0.ebx, 4);  // the vendor text is EBX, EDX, ECX in that order
  std::memcpy(name + 4, &leaf0.edx, 4);
  std::memcpy(name + 8, &leaf0.ecx, 4);
  if (std::strcmp(name, "GenuineIntel") == 0) return Vendor::kIntel;
  if (std::strcmp(name, "AuthenticAMD") == 0 || std::strcmp(name, "HygonGenuine") == 0) {
    return Vendor::kAmd;
  }
  return Vendor::kOther;
}

// Leaf 4 and leaf 0x8000001D share one layout: one subleaf per cache, type 0 ends the list.
// EAX: type 4:0 (1 data, 2 instruction, 3 unified), level 7:5, sharing - 1 in 25:14. EBX: line
// size - 1 in 11:0, partitions - 1 in 21:12, ways - 1 in 31:22. ECX: sets - 1.
std::vector<CacheLevel> DecodeDeterministicLeaf(const CpuIdSource& cpuid, uint32_t leaf) {
  std::vector<CacheLevel> levels;
  for (uint32_t subleaf = 0; subleaf < kMaxSubleaves; ++subleaf) {
    const CpuIdRegisters r = cpuid(leaf, subleaf);
    const uint32_t type = Bits(r.eax, 0, 4);
    if (type == 0) break;
    if (type != 1 && type != 3) continue;  // instruction caches, and types not yet defined
    const uint64_t line = Bits(r.ebx, 0, 11) + 1;
    const uint64_t partitions = Bits(r.ebx, 12, 21) + 1;
    const uint64_t ways = Bits(r.ebx, 22, 31) + 1;
    const uint64_t sets = uint64_t{r.ecx} + 1;
    levels.push_back({Bits(r.eax, 5, 7), type == 1 ? CacheType::kData : CacheType::kUnified,
                      ways * partitions * line * sets, static_cast<uint32_t>(line),
                      Bits(r.eax, 14, 25) + 1});
  }
  return levels;
}

// The legacy leaves: 0x80000005 ECX is the L1 data cache (KiB in 31:24, line size in 7:0);
// 0x80000006 ECX the L2 (KiB in 31:16, line in 7:0), EDX the L3 (units of 512 KiB in 31:18, line
// in 7:0). A size of 0 means the level is absent. Intel fills only the L2 of these.
std::vector<CacheLevel> DecodeLegacyLeaves(const CpuIdSource& cpuid, uint32_t maxExtendedLeaf,
                                           Vendor vendor) {
  std::vector<CacheLevel> levels;
  if (vendor == Vendor::kAmd && maxExtendedLeaf >= kAmdL1Leaf) {
    const uint32_t ecx = cpuid(kAmdL1Leaf, 0).ecx;
    if (Bits(ecx, 24, 31) != 0) {
      levels.push_back(
          {1, CacheType::kData, uint64_t{Bits(ecx, 24, 31)} << 10, Bits(ecx, 0, 7), 0});
    }
  }
  if (maxExtendedLeaf >= kAmdL2L3Leaf) {
    const CpuIdRegisters r = cpuid(kAmdL2L3Leaf, 0);
    if (Bits(r.ecx, 16, 31) != 0) {
      levels.push_back(
          {2, CacheType::kUnified, uint64_t{Bits(r.ecx, 16, 31)} << 10, Bits(r.ecx, 0, 7), 0});
    }
    if (Bits(r.edx, 18, 31) != 0) {
      levels.push_back(
          {3, CacheType::kUnified, uint64_t{Bits(r.edx, 18, 31)} << 19, Bits(r.edx, 0, 7), 0});
    }
  }
  return levels;
}

}  // namespace

std::vector<CacheLevel> DecodeCacheLevels(const CpuIdSource& cpuid) {
  const CpuIdRegisters leaf0 = cpuid(0, 0);
  const Vendor vendor = ReadVendor(leaf0);
  const uint32_t maxExtendedLeaf = cpuid(0x80000000u, 0).eax;
  std::vector<CacheLevel> levels;
  if (vendor == Vendor::kIntel && leaf0.eax >= kIntelCacheLeaf) {
    levels = DecodeDeterministicLeaf(cpuid, kIntelCacheLeaf);
  } else if (vendor == Vendor::kAmd && maxExtendedLeaf >= kAmdCacheLeaf &&
             (cpuid(0x80000001u, 0).ecx & kTopologyExtensions) != 0) {
    levels = DecodeDeterministicLeaf(cpuid, kAmdCacheLeaf);
  }
  if (levels.empty()) levels = DecodeLegacyLeaves(cpuid, maxExtendedLeaf, vendor);
  std::stable_sort(levels.begin(), levels.end(),
                   [](const CacheLevel& a, const CacheLevel& b) { return a.level < b.level; });
  return levels;
}

std::vector<CacheLevel> ReadCacheLevels() {
  return DecodeCacheLevels([](uint32_t leaf, uint32_t subleaf) { return CpuId(leaf, subleaf); });
}
