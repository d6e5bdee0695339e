// Every peer against the byte-by-byte rule it promises, with its data pressed against a page that
// faults on any access on either side, so that a read outside the data fails the test too. The
// AVX units run only where the processor can run them.
#include "peers/peers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "reference.h"

namespace {

struct PeerRule {
  const char* routine;
  uint32_t (*rule)(const uint8_t*, uint32_t);
};

const PeerRule kRules[] = {
    {"ByteLoopCrLf", reference::CrLfInside}, {"MemchrLf", reference::LfBytes},
    {"StdCountLf", reference::LfBytes},      {"LoadCeilingSse2", reference::WholeBlocks},
    {"Avx2Lf", reference::LfBytes},          {"Avx512BwLf", reference::LfBytes},
};

const PeerRule* RuleOf(const Peer& peer) {
  for (const PeerRule& r : kRules) {
    if (std::strcmp(r.routine, peer.routine) == 0) return &r;
  }
  return nullptr;
}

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
    rule_ = RuleOf(*GetParam());
    ASSERT_NE(rule_, nullptr) << "no rule for " << GetParam()->routine;
  }

  // Fills the data with fill, checks the count, and says where on failure.
  template <typename Fill>
  void Check(uint8_t* start, uint32_t length, const char* where, Fill fill) {
    fill(start, length);
    ASSERT_EQ(GetParam()->count(start, length), rule_->rule(start, length))
        << GetParam()->routine << ", length " << length << ", " << where;
  }

  const PeerRule* rule_ = nullptr;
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

INSTANTIATE_TEST_SUITE_P(Peers, PeerTest, testing::ValuesIn([] {
                           std::vector<const Peer*> all;
                           for (size_t i = 0; i < kPeerCount; ++i) all.push_back(&kPeers[i]);
                           return all;
                         }()),
                         [](const testing::TestParamInfo<const Peer*>& info) {
                           return std::string(info.param->routine);
                         });

}  // namespace
