// Every contestant against the byte-by-byte reference of its own counting rule, in one suite over
// the contestant table crossed with the placements (each copy the build compiles of a routine must
// count and read as the routine does): each start alignment crossed with each length, random
// buffers with random densities of CR, LF and zero bytes, a table of edge cases with counts worked
// out by hand, and reads placed against pages that fault, to show that no contestant reads outside
// its contract.
#include "counters/counters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "harness/contestants.h"
#include "platform/platform.h"
#include "reference.h"

namespace reference {

// gtest prints a failing parameter with this instead of its raw bytes (found beside the type).
void PrintTo(const Contestant& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace reference

namespace {

using Contender = reference::Contestant;

// Room around the data: the margins outread every contestant (half a 2048-byte block past the end
// at most).
constexpr size_t kLead = 64;
constexpr size_t kTrail = 2048 + 64;
static_assert(kLead >= reads::kMostReadBefore && kTrail >= reads::kMostReadPastCrLf &&
                  kTrail >= reads::kOrenvBlockBytes / 2,
              "the test buffers' margins must outread every contestant");

// A 16-byte-aligned buffer of margins, data and margins. Margins are a CR LF pattern, or zero
// bytes where a test places every byte around the data itself.
class PaddedBuffer {
 public:
  explicit PaddedBuffer(size_t capacity, bool crLfMargins = true)
      : storage_(kLead + capacity + kTrail + 16) {
    for (size_t i = 0; i < storage_.size(); ++i) {
      storage_[i] = !crLfMargins ? 0 : (i & 1) ? '\n' : '\r';
    }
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

// Long buffers, from all CR LF to almost none: the block loops run thousands of passes, the bit
// walks meet every mask shape, and lanes and counts grow far beyond what short data reaches.
TEST_P(CounterTest, MatchesItsRuleOnRandomBuffers) {
  const Contender& c = GetParam();
  constexpr uint32_t kMaxLength = 70000;
  std::mt19937 random(20240229u);
  for (int round = 0; round < 48; ++round) {
    const uint32_t length = random() % (kMaxLength + 1);
    const size_t alignment = c.alignedOnly ? 0 : random() % 16;
    // Each of CR, LF and zero gets a density of 0 to 45 %; the rest is plain text.
    const uint32_t cr = random() % 46, lf = random() % 46, zero = random() % 46;
    PaddedBuffer buffer(kMaxLength + 16);
    uint8_t* start = buffer.At(alignment);
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t r = random() % 100;
      start[i] = r < cr ? '\r' : r < cr + lf ? '\n' : r < cr + lf + zero ? 0 : 'x';
    }
    ASSERT_EQ(c.count(start, length), c.rule(start, length))
        << Where(c, alignment, length) << ", densities CR " << cr << "%, LF " << lf << "%, zero "
        << zero << "%";
  }
}

std::string Repeat(char byte, size_t n) {
  return std::string(n, byte);
}

// A literal with its zero bytes kept.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// One edge case: the bytes around and in the data, and the count worked out by hand.
struct EdgeCase {
  const char* routine;
  const char* what;
  size_t alignment;
  char before;       // the byte just before start
  std::string data;  // the length is its size
  std::string past;  // the bytes just past the data; zero bytes after them
  uint32_t expected;
};

const std::vector<EdgeCase>& EdgeCases() {
  static const std::vector<EdgeCase> cases = {
      // Blocks are SampleSize / 2048 rounded to the nearest, and every LF in them counts.
      {"orenv_CountFileLines", "under half a block examines nothing", 0, 0, Repeat('\n', 1023),
       "\n", 0},
      {"orenv_CountFileLines", "half a block examines one, the LF past the data included", 0, 0,
       Repeat('\n', 1024), Repeat('\n', 1024), 2048},
      {"orenv_CountFileLines", "a block of 2048 LF brings each lane to 128", 0, 0,
       Repeat('\n', 2048), Repeat('\n', 64), 2048},
      {"orenv_CountFileLines", "3071 bytes examine one block, the last 1023 skipped", 0, 0,
       Repeat('\n', 3071), "\n", 2048},
      {"orenv_CountFileLines", "3072 bytes examine two blocks, 1024 bytes past the data", 9, 0,
       Repeat('\n', 3072), Repeat('\n', 1100), 4096},
      {"orenv_CountFileLines", "the last byte of a block is its last step's", 3, 0,
       Repeat('x', 2047) + "\n", "", 1},
      {"orenv_CountFileLines", "CR LF counts once", 0, 0, "\r\n" + Repeat('x', 2046), "", 1},
      {"orenv_CountFileLines", "LF CR counts once", 0, 0, "\n\r" + Repeat('x', 2046), "", 1},
      {"orenv_CountFileLines", "bare LF ends all count", 5, '\n',
       "a\nbb\n\nccc\n" + Repeat('x', 2038), "", 4},

      // An LF counts when the byte before it is CR, for the first byte the one before start.
      {"getlinesQX", "an LF at start after a CR before it", 0, '\r', "\nx", "", 1},
      {"getlinesQX", "\"\\n\\r\\n\\n\\n\" after a zero byte", 0, 0, "\n\r\n\n\n", "", 1},
      {"getlinesQX", "\"\\r\\r\\n\" after a zero byte", 0, 0, "\r\r\n", "", 1},
      {"getlinesQX", "\"\\n\\r\" after a zero byte, an LF past the data", 0, 0, "\n\r", "\n", 0},
      {"getlinesQX", "no data, CR LF around it", 0, '\r', "", "\n", 0},
      {"getlinesQX", "data shorter than the head, CR at its end", 5, 0, "\r\n\r", "\n\r\n", 1},
      {"getlinesQX", "CR LF split across head and first block", 1, 0,
       Repeat('x', 14) + "\r\n" + Repeat('x', 40), "", 1},
      {"getlinesQX", "CR LF split across two blocks", 0, 0,
       Repeat('x', 31) + "\r\n" + Repeat('x', 40), "", 1},
      {"getlinesQX", "CR LF split across the last block and the tail", 0, 0,
       Repeat('x', 63) + "\r\n" + Repeat('x', 5), "", 1},
      {"getlinesQX", "data ending on a block end, CR LF in the tail's last bytes", 0, 0,
       Repeat('x', 62) + "\r\n", "\r\n", 1},

      // Whole aligned blocks from start, the one holding the end included.
      {"getlines", "no data scans one block", 0, 0, "", "\r\n", 1},
      {"getlines", "16 bytes ending in CR LF, 16 zero bytes after", 0, 0, Repeat('x', 14) + "\r\n",
       "", 1},
      {"getlines", "a length of 16 scans one whole block past the data", 0, 0, Repeat('x', 16),
       "\r\n", 1},
      {"getlines", "an LF at start after a CR before it", 0, '\r', "\nx", "", 1},
      {"getlines", "CR LF split across two blocks", 0, 0,
       Repeat('x', 15) + "\r\n" + Repeat('x', 23), "", 1},
      {"getlines", "the last block counts past the data, the next one not", 0, 0, Repeat('x', 20),
       "\r\n\r\n" + Repeat('x', 8) + "\r\n", 2},

      // CR followed by LF, the byte past the data included; only the head stops at a zero.
      {"CompteurLignes", "\"\\r\\r\\n\"", 0, 0, "\r\r\n", "", 1},
      {"CompteurLignes", "\"\\n\\r\" and no LF after it", 0, 0, "\n\r", "x", 0},
      {"CompteurLignes", "a CR at the end and an LF just past it", 0, 0, "ab\r", "\n", 1},
      {"CompteurLignes", "no data, CR LF past it", 0, 0, "", "\r\n", 0},
      {"CompteurLignes", "a zero byte in the head ends the count", 1, 0,
       Bytes("\r\n\0\r\n") + Repeat('x', 10) + "\r\n\r\n\r\n" + Repeat('x', 30), "", 1},
      {"CompteurLignes", "a zero byte after the head changes nothing", 1, 0,
       Repeat('x', 15) + Bytes("\0\r\n"), "", 1},
      {"CompteurLignes", "an aligned start has no head to stop in", 0, 0, Bytes("\0\r\n"), "", 1},
      {"CompteurLignes", "CR LF split across head and first block", 1, 0,
       Repeat('x', 14) + "\r\n" + Repeat('x', 40), "", 1},
      {"CompteurLignes", "CR LF split across two blocks", 0, 0,
       Repeat('x', 31) + "\r\n" + Repeat('x', 67), "", 1},
      {"CompteurLignes", "CR LF split across the last block and the tail", 0, 0,
       Repeat('x', 31) + "\r\n" + Repeat('x', 7), "", 1},
      {"CompteurLignes", "a CR ending the last block, an LF just past the data", 0, 0,
       Repeat('x', 63) + "\r", "\n", 1},
      // A branchless word test that looks at fewer bits (the LF byte's low bits, or a carry from
      // an ordered compare) counts the bytes next to LF in value, or the zero byte, as LF too.
      {"CompteurLignes", "in a block only LF itself after CR counts, not 0x8A, 0x0B, TAB or 0", 0,
       0, Bytes("\r\x8A\r\x0B\r\t\r\0\r\n") + Repeat('x', 54), "", 1},
  };
  return cases;
}

// gtest prints a table row with this when an assertion names it.
void PrintTo(const EdgeCase& e, std::ostream* out) {
  *out << e.routine << ": " << e.what << " (alignment " << e.alignment << ", length "
       << e.data.size() << ")";
}

TEST_P(CounterTest, GivesTheHandWorkedCountOnEachEdgeCase) {
  const Contender& c = GetParam();
  for (const EdgeCase& e : EdgeCases()) {
    if (std::strcmp(e.routine, c.name) != 0) continue;
    PaddedBuffer buffer(e.data.size() + e.past.size() + 16, false);
    uint8_t* start = buffer.At(16 + e.alignment);
    start[-1] = static_cast<uint8_t>(e.before);
    std::memcpy(start, e.data.data(), e.data.size());
    std::memcpy(start + e.data.size(), e.past.data(), e.past.size());
    const uint32_t length = static_cast<uint32_t>(e.data.size());
    EXPECT_EQ(c.count(start, length), e.expected) << testing::PrintToString(e);
    EXPECT_EQ(c.rule(start, length), e.expected) << "the reference, " << testing::PrintToString(e);
  }
}

// What the bounds check is doing, for the fault handler to name.
char currentCase[160];

[[noreturn]] void ReportFault(int) {
  platform::WriteStderr(currentCase, static_cast<uint32_t>(std::strlen(currentCase)));
  std::_Exit(3);
}

// The lengths the bounds check tries: every short one, and each side of the block sizes.
std::vector<uint32_t> BoundLengths() {
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 100; ++n) lengths.push_back(n);
  for (uint32_t n :
       {1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 3071u, 3072u, 3073u, 65535u, 65536u, 70001u}) {
    lengths.push_back(n);
  }
  return lengths;
}

// Runs c on every alignment and bound length, once with its allowance ending at the inaccessible
// page after the data and once with it starting at the one before, as close as the alignment
// lets it (exactly, wherever the allowance allows the alignment). A read beyond the allowance
// faults, and ReportFault names the case. Exits 0 when every call ran and matched its rule.
[[noreturn]] void ReadOnlyTheAllowance(const Contender& c) {
  std::signal(SIGSEGV, ReportFault);
#ifdef SIGBUS
  std::signal(SIGBUS, ReportFault);
#endif
  const platform::GuardedRegion region = platform::MapGuardedRegion(80 * 1024);
  for (const uint8_t fill : {uint8_t{'\n'}, uint8_t{'\r'}}) {
    // All LF makes the LF scanners read every byte before an LF; all CR makes CompteurLignes read
    // every byte after a CR.
    std::memset(region.begin, fill, static_cast<size_t>(region.end - region.begin));
    for (const uint32_t length : BoundLengths()) {
      for (size_t alignment = 0; alignment < 16; ++alignment) {
        if (c.alignedOnly && alignment != 0) continue;
        const size_t span = c.readsEnd(alignment, length);
        const struct {
          const uint8_t* start;
          const char* page;
        } placements[] = {
            {region.end - span - (0 - span - alignment) % 16, "after"},
            {region.begin + c.readsBefore + (alignment - c.readsBefore) % 16, "before"},
        };
        for (const auto& [start, page] : placements) {
          std::snprintf(currentCase, sizeof currentCase,
                        "%s at alignment %u, length %u: read past the page %s its allowance\n",
                        c.name, static_cast<unsigned>(alignment), length, page);
          const uint32_t got = c.count(start, length), want = c.rule(start, length);
          if (got != want) {
            std::fprintf(stderr, "%s at alignment %u, length %u: %u, its rule %u\n", c.name,
                         static_cast<unsigned>(alignment), length, got, want);
            std::exit(2);
          }
        }
      }
    }
  }
  platform::UnmapGuardedRegion(region);
  std::exit(0);
}

TEST_P(CounterTest, ReadsNothingOutsideItsAllowance) {
  EXPECT_EXIT(ReadOnlyTheAllowance(GetParam()), testing::ExitedWithCode(0), "");
}

// The fuzzer's oracle counts from a tally of 64-byte blocks: every range, whole blocks or not,
// must give the count read in place. The texts put CR LF pairs and LF across block edges, and a
// CR just before start; the range ends are each side of every block edge.
TEST(TalliedCounts, GiveTheInPlaceCountOfEveryRange) {
  struct Text {
    const char* what;
    std::string bytes;  // the first is the byte before start
  };
  std::string mixed(300, 'x');
  FillMixed(reinterpret_cast<uint8_t*>(mixed.data()), mixed.size(), 7u);
  const Text texts[] = {
      {"all LF", Repeat('\n', 260)},
      {"all CR LF, CR before start", "\r" +
                                         [] {
                                           std::string s;
                                           for (int i = 0; i < 130; ++i) s += "\r\n";
                                           return s;
                                         }()},
      {"CR ending a block, LF starting the next",
       "x" + Repeat('x', 63) + "\r\n" + Repeat('x', 62) + "\r\n" + Repeat('x', 70)},
      {"CR before start, LF at 0", "\r\n" + Repeat('x', 200)},
      {"a mix of CR, LF and zero", mixed},
      {"shorter than a block", "\r\n\r\n\n"},
  };
  for (const Text& t : texts) {
    const uint8_t* start = reinterpret_cast<const uint8_t*>(t.bytes.data()) + 1;
    const uint32_t size = static_cast<uint32_t>(t.bytes.size() - 1);
    reference::TalliedCounts tallied;
    tallied.Tally(start, size);
    const reference::ByteCounts inPlace(start);
    std::vector<uint32_t> ends;
    for (const uint32_t edge : {0u, 64u, 128u, 192u, 256u, size}) {
      for (const uint32_t end : {edge - 1, edge, edge + 1}) {
        if (end <= size) ends.push_back(end);  // edge - 1 wraps past size at 0
      }
    }
    for (const uint32_t from : ends) {
      for (const uint32_t to : ends) {
        if (from > to) continue;
        EXPECT_EQ(tallied.Lf(from, to), inPlace.Lf(from, to))
            << t.what << ": LF from " << from << " to " << to;
        EXPECT_EQ(tallied.CrLf(from, to), inPlace.CrLf(from, to))
            << t.what << ": CR LF from " << from << " to " << to;
      }
    }
  }
}

// orenv_CountFileLines's copy P in the shape of the oracle table: the length becomes SampleSize.
template <uint32_t P>
uint32_t OrenvCopy(const uint8_t* start, uint32_t length) {
  SampleSize = length;
  return kContestantPlacements[0][P].countSample(start);
}
constexpr uint32_t (*kOrenvCopies[])(const uint8_t*, uint32_t) = {nullptr, OrenvCopy<1>,
                                                                  OrenvCopy<2>, OrenvCopy<3>};
static_assert(std::size(kOrenvCopies) == kPlacements, "one wrapper per copy");

// The oracle table at every placement but the routine's own: the rules and allowances of each
// row, with the row's copy as its count.
std::vector<Contender> PlacedContenders() {
  static std::deque<std::string> names;  // the rows' names live as long as the test program
  std::vector<Contender> placed;
  for (uint32_t p = 1; p < kPlacements; ++p) {
    for (size_t i = 0; i < kContestantCount; ++i) {
      Contender c = reference::kContestants[i];
      c.count = kContestantPlacements[i][p].count != nullptr ? kContestantPlacements[i][p].count
                                                             : kOrenvCopies[p];
      names.push_back(std::string(c.name) + "_p" + std::to_string(p));
      c.name = names.back().c_str();
      placed.push_back(c);
    }
  }
  return placed;
}

const auto kContenderName = [](const testing::TestParamInfo<Contender>& info) {
  return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(Contestants, CounterTest, testing::ValuesIn(reference::kContestants),
                         kContenderName);
INSTANTIATE_TEST_SUITE_P(Placements, CounterTest, testing::ValuesIn(PlacedContenders()),
                         kContenderName);

}  // namespace
