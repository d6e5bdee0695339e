// The cache-level decoder on register values recorded from an AMD and an Intel processor, through
// each of its paths: the deterministic leaf of either vendor and the legacy AMD leaves.
#include "cpu/caches.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Leaves = std::map<std::pair<uint32_t, uint32_t>, CpuIdRegisters>;

// Leaf 0 of each vendor: the highest basic leaf, then the vendor text in EBX, EDX, ECX.
constexpr CpuIdRegisters kAmdLeaf0 = {0x10, 0x68747541, 0x444d4163, 0x69746e65};
constexpr CpuIdRegisters kIntelLeaf0 = {0x16, 0x756e6547, 0x6c65746e, 0x49656e69};

// An AMD EPYC (Zen 3) under KVM, as this project's build machine reports it. Its legacy leaf
// 0x80000006 gives an L3 of 256 MiB where leaf 0x8000001D gives 32 MiB (the hypervisor fills the
// old leaf carelessly): the decoder reports what the leaf it reads says, which is why the
// deterministic leaf comes first.
const Leaves kAmdEpyc = {
    {{0, 0}, kAmdLeaf0},
    {{0x80000000u, 0}, {0x80000022u, 0x68747541, 0x444d4163, 0x69746e65}},
    {{0x80000001u, 0}, {0x00a00f11, 0x40000000, 0x004003f3, 0x2fd3fbfd}},
    {{0x80000005u, 0}, {0xff40ff40, 0xff40ff40, 0x20080140, 0x20080140}},
    {{0x80000006u, 0}, {0x48002200, 0x68004200, 0x02006140, 0x08009140}},
    {{0x8000001Du, 0}, {0x00000121, 0x01c0003f, 0x0000003f, 0}},
    {{0x8000001Du, 1}, {0x00000122, 0x01c0003f, 0x0000003f, 0}},
    {{0x8000001Du, 2}, {0x00000143, 0x01c0003f, 0x000003ff, 2}},
    {{0x8000001Du, 3}, {0x00038163, 0x03c0003f, 0x00007fff, 1}},
};

// A six-core Intel Core i7 (Coffee Lake, two threads per core): leaf 4 lists the L1 data and
// instruction caches, a 256 KiB L2 per core and a 12 MiB L3 that reserves 16 sharing IDs.
const Leaves kIntelCoffeeLake = {
    {{0, 0}, kIntelLeaf0},
    {{0x80000000u, 0}, {0x80000008u, 0, 0, 0}},
    {{0x80000006u, 0}, {0, 0, 0x01006040, 0}},
    {{4, 0}, {0x1c004121, 0x01c0003f, 0x0000003f, 0}},
    {{4, 1}, {0x1c004122, 0x01c0003f, 0x0000003f, 0}},
    {{4, 2}, {0x1c004143, 0x00c0003f, 0x000003ff, 0}},
    {{4, 3}, {0x1c03c163, 0x03c0003f, 0x00002fff, 6}},
};

// The same processors with a leaf taken away, to reach the fallback.
Leaves With(Leaves leaves, std::pair<uint32_t, uint32_t> key, CpuIdRegisters r) {
  leaves[key] = r;
  return leaves;
}

struct Expected {
  uint32_t level;
  CacheType type;
  uint64_t bytes;
  uint32_t lineBytes, sharedBy;
};

TEST(DecodeCacheLevels, ReadsEachVendorsLeafAndFallsBackToTheLegacyLeaves) {
  constexpr auto kData = CacheType::kData;
  constexpr auto kUnified = CacheType::kUnified;
  constexpr uint64_t KiB = 1024, MiB = 1024 * 1024;
  // AMD without the topology extensions (leaf 0x80000001 ECX bit 22), as before Zen.
  const Leaves amdLegacy = With(kAmdEpyc, {0x80000001u, 0}, {0x00a00f11, 0, 0x000003f3, 0});
  // Intel with the highest basic leaf below 4: only leaf 0x80000006's L2 is left.
  const Leaves intelLegacy =
      With(kIntelCoffeeLake, {0, 0}, {3, 0x756e6547, 0x6c65746e, 0x49656e69});
  // An L4 (the eDRAM of some Intel parts) in leaf 4's fifth subleaf: level 4 is bit 7 of EAX, the
  // top bit of its field, and 128 MiB takes 16 ways of 131072 sets.
  const Leaves intelWithL4 =
      With(kIntelCoffeeLake, {4, 4}, {0x1c03c183, 0x03c0003f, 0x0001ffff, 0});
  const Leaves unknown = {{{0, 0}, {1, 0x20202020, 0x20202020, 0x20202020}},
                          {{0x80000000u, 0}, {0, 0, 0, 0}}};
  const struct {
    const char* what;
    Leaves leaves;
    std::vector<Expected> levels;
  } cases[] = {
      {"AMD, leaf 0x8000001D",
       kAmdEpyc,
       {{1, kData, 32 * KiB, 64, 1},
        {2, kUnified, 512 * KiB, 64, 1},
        {3, kUnified, 32 * MiB, 64, 15}}},
      {"AMD without topology extensions: leaves 0x80000005 and 0x80000006",
       amdLegacy,
       {{1, kData, 32 * KiB, 64, 0},
        {2, kUnified, 512 * KiB, 64, 0},
        {3, kUnified, 256 * MiB, 64, 0}}},
      {"Intel, leaf 4",
       kIntelCoffeeLake,
       {{1, kData, 32 * KiB, 64, 2},
        {2, kUnified, 256 * KiB, 64, 2},
        {3, kUnified, 12 * MiB, 64, 16}}},
      {"Intel with an L4",
       intelWithL4,
       {{1, kData, 32 * KiB, 64, 2},
        {2, kUnified, 256 * KiB, 64, 2},
        {3, kUnified, 12 * MiB, 64, 16},
        {4, kUnified, 128 * MiB, 64, 16}}},
      {"Intel without leaf 4: leaf 0x80000006 has the L2 only",
       intelLegacy,
       {{2, kUnified, 256 * KiB, 64, 0}}},
      {"an unknown vendor with no cache leaves", unknown, {}},
  };
  for (const auto& c : cases) {
    const std::vector<CacheLevel> levels =
        DecodeCacheLevels([&](uint32_t leaf, uint32_t subleaf) -> CpuIdRegisters {
          const auto found = c.leaves.find({leaf, subleaf});
          return found != c.leaves.end() ? found->second : CpuIdRegisters{0, 0, 0, 0};
        });
    ASSERT_EQ(levels.size(), c.levels.size()) << c.what;
    for (size_t i = 0; i < levels.size(); ++i) {
      const Expected& e = c.levels[i];
      EXPECT_EQ(levels[i].level, e.level) << c.what << ", entry " << i;
      EXPECT_EQ(levels[i].type, e.type) << c.what << ", entry " << i;
      EXPECT_EQ(levels[i].bytes, e.bytes) << c.what << ", entry " << i;
      EXPECT_EQ(levels[i].lineBytes, e.lineBytes) << c.what << ", entry " << i;
      EXPECT_EQ(levels[i].sharedBy, e.sharedBy) << c.what << ", entry " << i;
    }
  }
}

}  // namespace
