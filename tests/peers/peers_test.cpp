// Every peer against the byte-by-byte rule it promises, with its data pressed against a page that
// faults on any access on either side, so that a read outside the data fails the test too. The
// AVX units run only where the processor can run them.
#include "peers/peers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "platform/platform.h"
#include "reference.h"

namespace {

// Deterministic data rich in CR, LF, CR LF pairs and zero bytes.
void FillMixed(uint8_t* data, size_t length, uint32_t seed) {
  static const uint8_t kAlphabet[] = {'\r', '\n', '\r', '\n', 0, 'x', '\r', '\n'};
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = kAlphabet[(seed >> 16) & 7];
  }
}

class PeerTest : public testing::TestWithParam<const Peer*> {
 protected:
  void SetUp() override {
    if (!PeerRunsHere(*GetParam(), ReadVectorExtensions())) {
      GTEST_SKIP() << GetParam()->routine
                   << " not tested: this processor or system does not enable "
                   << PeerNeedsName(GetParam()->needs);
    }
    rule_ = reference::PeerRuleOf(GetParam()->routine);
    ASSERT_NE(rule_, nullptr) << "no rule for " << GetParam()->routine;
  }

  // Fills the data with fill, checks the count, and says where on failure.
  template <typename Fill>
  void Check(uint8_t* start, uint32_t length, const char* where, Fill fill) {
    fill(start, length);
    ASSERT_EQ(GetParam()->count(start, length), rule_->rule(start, length))
        << GetParam()->routine << ", offset " << (reinterpret_cast<uintptr_t>(start) & 15)
        << ", length " << length << ", " << where;
  }

  const reference::PeerRule* rule_ = nullptr;
};

// Lengths across several of the widest unit's 128-byte passes and its 64-byte tail, the data
// flush with the page before it (an aligned start) and flush with the page after it (every
// alignment in turn, as the length changes).
TEST_P(PeerTest, MatchesItsRuleInsideGuardPagesForEveryLength) {
  constexpr uint32_t kMaxLength = 700;
  const platform::GuardedRegion region = platform::MapGuardedRegion(kMaxLength);
  for (uint32_t length = 0; length <= kMaxLength; ++length) {
    const auto mixed = [&](uint8_t* data, uint32_t n) { FillMixed(data, n, length); };
    Check(region.begin, length, "after the front guard", mixed);
    Check(region.end - length, length, "before the back guard", mixed);
  }
  platform::UnmapGuardedRegion(region);
}

// Long runs at the highest density: a vector unit that counts in byte lanes must fold them before
// 255 increments, and every pass of a long run increments every lane.
TEST_P(PeerTest, CountsLongRunsOfLineEnds) {
  constexpr uint32_t kLength = 100001;  // many times 255 passes of 128 bytes, and an odd tail
  const platform::GuardedRegion region = platform::MapGuardedRegion(kLength);
  const auto allLf = [](uint8_t* data, uint32_t n) { std::memset(data, '\n', n); };
  const auto allCrLf = [](uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) data[i] = i % 2 == 0 ? '\r' : '\n';
  };
  Check(region.end - kLength, kLength, "all LF", allLf);
  Check(region.end - kLength, kLength, "all CR LF", allCrLf);
  platform::UnmapGuardedRegion(region);
}

// Each fixture at every place in the data, for every length up to a few of the widest unit's
// blocks, at several alignments: a pair split across two loads, a CR as the last byte, an LF as
// the first. Placed at the front, the data has CR bytes just before it and LF bytes just after
// (up to the back guard), so a peer that counted a pair across either edge of its data would be
// off by one; placed against the back guard, a read past the end faults.
TEST_P(PeerTest, CountsEachFixtureWhereverItLies) {
  static const char* const kFixtures[] = {"\r\n", "\r\r\n", "\n\r", "\r", "\n", "\r\n\r\n"};
  constexpr uint32_t kMaxLength = 140;  // two 64-byte blocks and a tail
  constexpr uint32_t kAlignments[] = {0, 1, 7, 15};
  const platform::GuardedRegion region = platform::MapGuardedRegion(kMaxLength + 16);
  for (const char* fixture : kFixtures) {
    const size_t size = std::strlen(fixture);
    for (uint32_t length = 1; length <= kMaxLength; ++length) {
      for (uint32_t at = 0; at < length; ++at) {
        // The data: 'x', then the fixture from `at` on, cut short at the end.
        const auto check = [&](uint8_t* start, const char* where) {
          std::memset(start, 'x', length);
          std::memcpy(start + at, fixture, std::min<size_t>(size, length - at));
          ASSERT_EQ(GetParam()->count(start, length), rule_->rule(start, length))
              << GetParam()->routine << ", offset " << (reinterpret_cast<uintptr_t>(start) & 15)
              << ", length " << length << ", fixture " << testing::PrintToString(fixture) << " at "
              << at << ", " << where;
        };
        for (const uint32_t alignment : kAlignments) {
          uint8_t* const start = region.begin + alignment;
          std::memset(region.begin, '\r', alignment);
          std::memset(start + length, '\n', static_cast<size_t>(region.end - start) - length);
          check(start, "CR before the data, LF after it");
        }
        check(region.end - length, "before the back guard");
      }
    }
  }
  platform::UnmapGuardedRegion(region);
}

// The lengths where a unit changes its step: the compute ceiling's 2048-byte blocks and the
// rounding of the last one, and the folds of the pair counters' byte lanes (after 252 blocks of
// 16 bytes, 254 of 32, 255 of 64, each counting CRs up to the second last byte), flush with the
// page after the data at whatever alignment that gives.
TEST_P(PeerTest, MatchesItsRuleAtTheBlockAndFoldLengths) {
  constexpr uint32_t kLengths[] = {1023,  1024,  2047,  2048,  2049,  3071,  3072, 4032,
                                   4033,  4034,  4095,  4096,  8128,  8129,  8130, 16320,
                                   16321, 16322, 16385, 16400, 20479, 20480, 22527};
  const platform::GuardedRegion region = platform::MapGuardedRegion(22527 + 15);
  for (const uint32_t length : kLengths) {
    for (uint32_t shift = 0; shift < 16; shift += 5) {
      uint8_t* const start = region.end - length - shift;
      const auto mixed = [&](uint8_t* data, uint32_t n) { FillMixed(data, n, length + shift); };
      Check(start, length, (std::to_string(shift) + " bytes before the back guard").c_str(), mixed);
    }
  }
  platform::UnmapGuardedRegion(region);
}

// The compute ceiling is orenv_CountFileLines's block body run on the first block again and again:
// on a text that repeats its first block, the two must count the same at every length, block
// counts and rounding included. The blocks are the ones that tell block bodies apart: every lane
// at its most (128), LF in one lane only, LF only at a block's last byte, CR LF pairs, CR alone.
TEST(ComputeCeiling, CountsWhatItsContestantCountsOnTheSameBlocks) {
  struct Block {
    const char* what;
    void (*fill)(uint8_t* block);
  };
  const Block blocks[] = {
      {"all LF", [](uint8_t* b) { std::memset(b, '\n', 2048); }},
      {"no LF", [](uint8_t* b) { std::memset(b, 'x', 2048); }},
      {"LF in lane 15 only",
       [](uint8_t* b) {
         for (int i = 0; i < 2048; ++i) b[i] = i % 16 == 15 ? '\n' : 'x';
       }},
      {"one LF, the block's last byte",
       [](uint8_t* b) {
         std::memset(b, 'x', 2047);
         b[2047] = '\n';
       }},
      {"CR LF pairs",
       [](uint8_t* b) {
         for (int i = 0; i < 2048; ++i) b[i] = i % 2 == 0 ? '\r' : '\n';
       }},
      {"CR alone", [](uint8_t* b) { std::memset(b, '\r', 2048); }},
      {"a mix of CR, LF and zero", [](uint8_t* b) { FillMixed(b, 2048, 11u); }},
  };
  constexpr uint32_t kLengths[] = {1023, 1024, 2047, 2048, 3071, 3072, 8191, 65536};
  const uint32_t savedSize = SampleSize;
  for (const Block& block : blocks) {
    for (const uint32_t length : kLengths) {
      // Enough copies of the block for every byte the contestant reads at this length.
      std::vector<uint8_t> text((length / 2048 + 1) * 2048);
      block.fill(text.data());
      for (size_t copy = 2048; copy < text.size(); copy += 2048) {
        std::memcpy(text.data() + copy, text.data(), 2048);
      }
      SampleSize = length;
      const uint32_t contestant = orenv_CountFileLines(text.data());
      EXPECT_EQ(AluCeilingSse2(text.data(), length), length < 2048 ? 0 : contestant)
          << block.what << ", length " << length;
    }
  }
  SampleSize = savedSize;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerTest, testing::ValuesIn([] {
                           std::vector<const Peer*> all;
                           for (size_t i = 0; i < kPeerCount; ++i) all.push_back(&kPeers[i]);
                           return all;
                         }()),
                         [](const testing::TestParamInfo<const Peer*>& info) {
                           return std::string(info.param->routine);
                         });

}  // namespace
