// The contestants' reads outside their data, pinned to the figures each routine's own contract
// states, written out here afresh and not taken from counters/read_allowance.h. The guard-page
// test and the fuzzer take their limits from that header, the same one the routines' block sizes
// come from, so a routine widened to read further, with its allowance widened to match, passes
// both; it fails here. The sample buffer's margins are checked against the same figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "counters/read_allowance.h"
#include "harness/sample.h"
#include "reference.h"

namespace {

// How far past start a routine's reads may reach, for a start `alignment` bytes past a multiple of
// 16 and `length` bytes of data.
using ReadEnd = size_t (*)(size_t alignment, uint32_t length);

// orenv_CountFileLines reads exactly blocks x 2048 bytes from start, with blocks = n / 2048
// rounded to the nearest whole block (a remainder of 1024 bytes or more is one more block); it
// reads nothing before start.
size_t OrenvContract(size_t, uint32_t n) {
  const size_t blocks = n / 2048 + (n % 2048 >= 1024 ? 1 : 0);
  return blocks * 2048;
}

// getlinesQX reads the one byte before start, and past the end up to the end of the aligned
// 32-byte block that holds the data's last byte, blocks counted from the first multiple of 16 at
// or after start; when the data ends inside the unaligned head (or is empty), the first block
// after the head is read whole: up to 47 bytes past the data.
size_t QxContract(size_t alignment, uint32_t length) {
  const size_t head = alignment == 0 ? 0 : 16 - alignment;
  if (length <= head) return head + 32;
  const size_t blocks = (length - head + 31) / 32;
  return head + blocks * 32;
}

// getlines takes only a start that is a multiple of 16, reads the one byte before it, and reads
// 16 - (length mod 16) bytes past the end: 16 when the length is a multiple of 16.
size_t GetlinesContract(size_t, uint32_t length) {
  return size_t{length} + 16 - length % 16;
}

// CompteurLignes reads the one byte just past the data (the word test of a CR at the last byte)
// and nothing before start.
size_t CompteurContract(size_t, uint32_t length) {
  return size_t{length} + 1;
}

struct Contract {
  const char* routine;
  size_t readsBefore;
  bool alignedOnly;
  ReadEnd readEnd;
};
constexpr Contract kContracts[] = {
    {"orenv_CountFileLines", 0, false, OrenvContract},
    {"getlinesQX", 1, false, QxContract},
    {"getlines", 1, true, GetlinesContract},
    {"CompteurLignes", 0, false, CompteurContract},
};

// Lengths around every block edge the contracts name, and the sample's largest.
std::vector<uint32_t> Lengths() {
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (uint32_t n :
       {1023u, 1024u, 2047u, 2048u, 3071u, 3072u, 4095u, 999423u, 999424u, kSampleCapacity}) {
    lengths.push_back(n);
  }
  return lengths;
}

TEST(ReadAllowance, IsWhatEachRoutinesContractStates) {
  ASSERT_EQ(std::size(reference::kContestants), std::size(kContracts));
  for (size_t i = 0; i < std::size(kContracts); ++i) {
    const Contract& contract = kContracts[i];
    const reference::Contestant& allowance = reference::kContestants[i];
    ASSERT_STREQ(allowance.name, contract.routine);
    EXPECT_EQ(allowance.readsBefore, contract.readsBefore) << contract.routine;
    EXPECT_EQ(allowance.alignedOnly, contract.alignedOnly) << contract.routine;
    EXPECT_EQ(reads::kReadsBefore[i], contract.readsBefore) << contract.routine;
    for (const uint32_t length : Lengths()) {
      for (size_t alignment = 0; alignment < (contract.alignedOnly ? 1 : 16); ++alignment) {
        ASSERT_EQ(allowance.readsEnd(alignment, length), contract.readEnd(alignment, length))
            << contract.routine << " at alignment " << alignment << ", length " << length;
      }
    }
  }
  // The CR LF counters' list, which the sample's tail margin is sized by, in the same order.
  for (size_t i = 1; i < std::size(kContracts); ++i) {
    for (const uint32_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
      EXPECT_EQ(reads::kCrLfReadEnds[i - 1](0, length), kContracts[i].readEnd(0, length))
          << kContracts[i].routine;
    }
  }
}

TEST(SampleBuffer, ItsMarginsHoldEveryContractsReads) {
  // The buffer's own contract: a start that is a multiple of 16, at least 16 readable bytes before
  // it and at least 32 after the capacity.
  EXPECT_GE(kSampleLeadMargin, 16u);
  EXPECT_GE(kSampleTailMargin, 32u);
  // The sample starts aligned, so every routine's reads at alignment 0 must fall inside them for
  // every size the buffer takes.
  for (const Contract& contract : kContracts) {
    EXPECT_LE(contract.readsBefore, kSampleLeadMargin) << contract.routine;
    for (const uint32_t length : Lengths()) {
      EXPECT_LE(contract.readEnd(0, length), size_t{kSampleCapacity} + kSampleTailMargin)
          << contract.routine << ", length " << length;
    }
  }
}

}  // namespace
