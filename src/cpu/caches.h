// The processor's data and unified cache levels, read with CPUID: the sweep places its sizes on
// both sides of each level and fits each level's sizes apart. The decoding works on raw register
// values, so that the tests can feed it the values recorded on other processors.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cpu/cpu.h"

enum class CacheType { kData, kUnified };

struct CacheLevel {
  uint32_t level;      // 1, 2, 3, ...
  CacheType type;      // instruction caches are left out: the counters' data never goes there
  uint64_t bytes;      // total size of one instance
  uint32_t lineBytes;  // 0 when the leaf does not say
  uint32_t sharedBy;   // logical processors sharing one instance; 0 when the leaf does not say
};

// CPUID as the decoder sees it: the registers of (leaf, subleaf). Tests answer from a table.
using CpuIdSource = std::function<CpuIdRegisters(uint32_t leaf, uint32_t subleaf)>;

// The data and unified levels in level order, decoded from the source: the deterministic cache
// leaf (4 on Intel; 0x8000001D on AMD and Hygon when leaf 0x80000001 reports the topology
// extensions), else the legacy AMD leaves 0x80000005 (L1 data) and 0x80000006 (L2, L3), which give
// no sharing. Empty when the processor reports none of them.
std::vector<CacheLevel> DecodeCacheLevels(const CpuIdSource& cpuid);

// The same for this processor.
std::vector<CacheLevel> ReadCacheLevels();
