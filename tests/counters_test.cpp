// Every contestant against the byte-by-byte reference of its own counting rule: each start
// alignment crossed with each length, in a buffer whose margins hold CR and LF bytes, so that the
// stated reads before the start and past the end really take part.
#include "counters/counters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference.h"

namespace {

struct Contender {
  const char* name;
  uint32_t (*count)(const uint8_t*, uint32_t);
  uint32_t (*rule)(const uint8_t*, uint32_t);
  bool alignedOnly;  // start must be a multiple of 16
};

uint32_t CountSampleOf(const uint8_t* start, uint32_t length) {
  SampleSize = length;  // this contestant takes its length from the loaded sample's size
  return orenv_CountFileLines(start);
}

const Contender kContenders[] = {
    {"orenv_CountFileLines", CountSampleOf, reference::LfInRoundedBlocks, false},
    {"getlinesQX", getlinesQX, reference::CrBeforeLf, false},
    {"getlines", getlines, reference::CrBeforeLfWholeBlocks, true},
    {"CompteurLignes", CompteurLignes, reference::CrLfStopAtZeroInHead, false},
};

// Room around the data: the margins outread every contestant (1024 bytes past the end at most).
constexpr size_t kLead = 64;
constexpr size_t kTrail = 2048 + 64;

// A 16-byte-aligned buffer of margins, data and margins. Margins are a CR LF pattern; the data is
// what the test puts there.
class PaddedBuffer {
 public:
  explicit PaddedBuffer(size_t capacity) : storage_(kLead + capacity + kTrail + 16) {
    for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = (i & 1) ? '\n' : '\r';
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + kLead;
    origin_ = storage_.data() +
              (((base + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(storage_.data()));
  }
  uint8_t* At(size_t offset) { return origin_ + offset; }  // origin_ is 16-byte aligned

 private:
  std::vector<uint8_t> storage_;
  uint8_t* origin_;
};

// Deterministic data rich in CR, LF, CR LF pairs and zero bytes.
void FillMixed(uint8_t* data, size_t length, uint32_t seed) {
  static const uint8_t kAlphabet[] = {'\r', '\n', '\r', '\n', 0, 'x', '\r', '\n'};
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = kAlphabet[(seed >> 16) & 7];
  }
}

std::string Where(const Contender& c, size_t alignment, size_t length) {
  return std::string(c.name) + " at alignment " + std::to_string(alignment) + ", length " +
         std::to_string(length);
}

// gtest prints a failing parameter with this instead of its raw bytes.
void PrintTo(const Contender& c, std::ostream* out) {
  *out << c.name;
}

class CounterTest : public testing::TestWithParam<Contender> {};

TEST_P(CounterTest, MatchesItsRuleForEveryAlignmentAndLength) {
  const Contender& c = GetParam();
  constexpr size_t kMaxLength = 320;
  PaddedBuffer buffer(kMaxLength + 16);
  for (size_t alignment = 0; alignment < 16; ++alignment) {
    if (c.alignedOnly && alignment != 0) continue;
    for (size_t length = 0; length <= kMaxLength; ++length) {
      uint8_t* start = buffer.At(alignment);
      FillMixed(start, length, static_cast<uint32_t>(alignment * 1000 + length));
      const uint32_t l = static_cast<uint32_t>(length);
      ASSERT_EQ(c.count(start, l), c.rule(start, l)) << Where(c, alignment, length);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contestants, CounterTest, testing::ValuesIn(kContenders),
                         [](const testing::TestParamInfo<Contender>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
