// The contestants' reads outside their data, pinned to the figures each routine's own contract
// states, written out here afresh and not taken from counters/read_allowance.h. The guard-page
// test and the fuzzer take their limits from that header, the same one the routines' block sizes
// come from, so a routine widened to read further, with its allowance widened to match, passes
// both; it fails here. The sample buffer's margins are checked against the same figures, and
// getlinesQX is shown to read to the end of its contract, not only to stay inside it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "counters/counters.h"
#include "counters/read_allowance.h"
#include "harness/sample.h"
#include "platform/platform.h"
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

[[noreturn]] void ReportFault(int) {
  static const char kFaulted[] = "faulted\n";
  platform::WriteStderr(kFaulted, sizeof kFaulted - 1);
  std::_Exit(3);
}

// Runs getlinesQX on `length` bytes of CR LF text that end `gap` bytes before a page that faults,
// its start at the alignment that leaves; exits 0 when it counted as its rule does, 2 when not,
// and 3 (saying "faulted") when it read the faulting page.
[[noreturn]] void CountQxBeforeGuard(uint32_t length, size_t gap) {
  std::signal(SIGSEGV, ReportFault);
#ifdef SIGBUS
  std::signal(SIGBUS, ReportFault);
#endif
  const platform::GuardedRegion region = platform::MapGuardedRegion(4096);
  for (uint8_t* p = region.begin; p != region.end; ++p) *p = (p - region.begin) % 2 ? '\n' : '\r';
  const uint8_t* start = region.end - gap - length;
  const uint32_t got = getlinesQX(start, length);
  std::_Exit(got == reference::kContestants[1].rule(start, length) ? 0 : 2);
}

// getlinesQX's block step loads the block that holds the end before it finds the end there, and
// leaves that block to the byte tail: its reads past the data are that load's. So with a page that
// faults from the end of the data on, the call faults; with the page moved to the end of that
// block, the same call at the same alignment runs and counts right. Each call runs in a child of
// its own, since the fault ends it. The cases are every place the end's block can lie: the first
// block when there is no data or the data ends in the head, the first block holding the end, and a
// later block after counted ones (in the four-block loop and after it).
TEST(QxReadEnd, TheBlockThatHoldsTheEndIsLoaded) {
  const struct {
    uint32_t length;  // the data ends at a page's end, so its start lies at -length mod 16
    const char* where;
  } cases[] = {
      {0, "no data: the first block"},
      {9, "data ending in the head: the first block after it"},
      {16, "the first block, 16 bytes of data in it"},
      {49, "the second block, after the head and one counted block"},
      {150, "after four counted blocks, one pass of the four-block loop"},
      {215, "after six counted blocks"},
      {1017, "after thirty-one counted blocks"},
  };
  for (const auto& c : cases) {
    const size_t alignment = (16 - c.length % 16) % 16;
    const size_t past = QxContract(alignment, c.length) - c.length;
    ASSERT_GT(past, 0u) << c.where << ": a case whose end's block holds bytes past the data";
    EXPECT_EXIT(CountQxBeforeGuard(c.length, 0), testing::ExitedWithCode(3), "faulted")
        << c.where << ", length " << c.length << ": the guard over the block's " << past
        << " bytes past the data";
    EXPECT_EXIT(CountQxBeforeGuard(c.length, past), testing::ExitedWithCode(0), "")
        << c.where << ", length " << c.length << ": the guard just past the block";
  }
}

}  // namespace
