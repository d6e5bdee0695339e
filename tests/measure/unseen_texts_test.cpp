// Texts no call has counted before: every variant keeps every contestant's count and the bytes of
// the sample, the sample comes back, and in the rounds every call sees a text of its own.
#include "measure/unseen_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "harness/sample.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"
#include "reference.h"

namespace {

// A text in a 16-byte-aligned buffer with zeroed margins wider than any contestant's reads
// (contestant 1 reads up to 1024 bytes past its data).
struct Buffer {
  explicit Buffer(const std::string& text) : bytes(64 + text.size() + 2048, 0), size(text.size()) {
    std::memcpy(Start(), text.data(), text.size());
  }
  uint8_t* Start() {
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes.data()) + 48;
    return reinterpret_cast<uint8_t*>(at - at % 16);
  }
  std::vector<uint8_t> bytes;
  uint32_t size;
};

// Random CR LF lines from the sweep's generator, with the edge cases of the rules mixed in.
std::string RandomLines(uint32_t size) {
  std::string text(size, '\0');
  GenerateSweepText(reinterpret_cast<uint8_t*>(text.data()), size, LineShape::kRandom, 32);
  return text;
}

std::vector<uint32_t> ContestantCounts(uint8_t* start, uint32_t size) {
  std::vector<uint32_t> counts;
  for (const reference::Contestant& c : reference::kContestants) {
    const uint32_t count = c.count(start, size);
    EXPECT_EQ(count, c.rule(start, size)) << c.name << " against its rule";
    counts.push_back(count);
  }
  return counts;
}

TEST(UnseenTexts, EveryVariantKeepsTheBytesAndEveryContestantsCount) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"random CR LF lines", RandomLines(20000)},
      // Lone LF and CR bytes, CR CR LF, LF CR LF, an LF first, a zero byte, a CR as the last
      // byte after the last LF, so that pieces start with LF and the tail ends in CR.
      {"the rules' edges",
       std::string("\nab\r\ncd\nef\r\r\ng\n\r\nh\r\0i\r\n", 24) + RandomLines(3000) + "tail\r"},
      {"lines of one length",
       [] {
         std::string t;
         for (int i = 0; i < 200; ++i) t += "0123456789abcdef012345678901234567\r\n";
         return t;
       }()},
      {"no line end at all", std::string(5000, 'q')},
  };
  for (const auto& c : cases) {
    Buffer buffer(c.text);
    const uint32_t size = buffer.size;
    uint8_t* start = buffer.Start();
    const std::vector<uint8_t> original(start, start + size);
    std::vector<uint8_t> sortedOriginal = original;
    std::sort(sortedOriginal.begin(), sortedOriginal.end());
    const std::vector<uint32_t> expected = ContestantCounts(start, size);
    UnseenTexts texts(start, size, 7);
    for (int variant = 0; variant < 20; ++variant) {
      texts.Next(start);
      EXPECT_EQ(ContestantCounts(start, size), expected) << c.what << ", variant " << variant;
      std::vector<uint8_t> sorted(start, start + size);
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, sortedOriginal) << c.what << ": the same bytes";
      EXPECT_TRUE(std::all_of(start + size, start + size + 1024, [](uint8_t b) { return b == 0; }))
          << c.what << ": nothing written past the text";
    }
    texts.Restore(start);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), start)) << c.what;
  }
}

// The hook: a routine that keeps every text it is called on, and counts CR LF pairs.
std::set<std::string> seen;
uint32_t callsSeen = 0;
uint32_t KeepText(const uint8_t* start, uint32_t length) {
  ++callsSeen;
  seen.insert(std::string(reinterpret_cast<const char*>(start), length));
  return reference::CrLfInside(start, length);
}

// In the rounds every call counts a text no call has counted before: under the reach a new order
// of the sample's lines, every call its own; a sample of as many blocks with a line end as the
// reach, or more, is its own ring, and every call counts it as it lies, never rewritten.
TEST(UnseenTexts, InTheRoundsEveryCallCountsATextNotCountedBefore) {
  Buffer buffer(RandomLines(4000));
  uint8_t* start = buffer.Start();
  const std::string original(reinterpret_cast<const char*>(start), buffer.size);
  const uint32_t blocks = CountLineEnds(start, buffer.size).blocks;
  const uint32_t expected = reference::CrLfInside(start, buffer.size);
  const struct {
    const char* what;
    uint32_t reach;
    uint32_t expectedCount;
    uint32_t wrong;  // per call
    size_t texts;    // the texts the calls counted and the sample, apart
  } cases[] = {{"new orders, the right count", blocks + 1, expected, 0, 121},
               {"new orders, a count that is not the text's", blocks + 1, expected + 1, 1, 121},
               {"its own order, at the reach", blocks, expected, 0, 1},
               {"its own order, a count that is not the text's", blocks / 2, expected + 1, 1, 1}};
  for (const auto& c : cases) {
    UnseenTexts texts(start, buffer.size, 99, IsOwnRing(blocks, c.reach));
    EXPECT_EQ(texts.OwnOrder(), c.texts == 1) << c.what;
    seen = {original};
    callsSeen = 0;
    const RoundRoutine routine = {.count = KeepText,
                                  .countSample = nullptr,
                                  .calls = 40,
                                  .unseen = &texts,
                                  .expectedCount = c.expectedCount};
    const RoundsResult result = RunRounds({&routine, 1}, start, buffer.size, 3);
    EXPECT_EQ(callsSeen, 120u) << c.what;
    EXPECT_EQ(seen.size(), c.texts) << c.what << ": the texts the calls counted";
    EXPECT_EQ(result.wrongCounts[0], c.wrong * 120) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), buffer.size), original)
        << c.what << ": the sample is back after each measurement";
    ASSERT_EQ(result.learning[0].size(), 3u);
    EXPECT_TRUE(result.learning[0][0].calls2to10) << c.what;
  }
}

// The run decides once, from the sample's blocks with a line end against the reach, and its
// record says which: every contestant's unseen calls count what it counts on the sample, either
// way.
TEST(UnseenTexts, TheRunRecordsWhetherTheSampleWasCountedInItsOwnOrder) {
  ASSERT_TRUE(AllocateSampleBuffer());
  const std::string text = RandomLines(4000);
  std::memcpy(SampleBuffer, text.data(), text.size());
  SampleSize = static_cast<uint32_t>(text.size());
  const uint32_t blocks = CountLineEnds(SampleBuffer, SampleSize).blocks;
  const struct {
    uint32_t reach;
    const char* method;
  } cases[] = {{blocks + 1, kUnseenTextsMethod}, {blocks, kUnseenOwnOrderMethod}};
  for (const auto& c : cases) {
    RunRecord record = StartRunRecord(false);
    MeasureInRounds(record, 1, {}, true, c.reach);
    EXPECT_EQ(record.unseenTexts, c.method);
    for (const RoutineRecord& r : record.contestants) {
      EXPECT_EQ(r.unseen.count, r.count) << r.routine << ", reach " << c.reach;
      EXPECT_EQ(r.unseen.wrongCounts, 0u) << r.routine << ", reach " << c.reach;
    }
  }
  EXPECT_NE(std::string(kUnseenOwnOrderMethod).find(std::to_string(kPredictorReach) + " or more"),
            std::string::npos)
      << "the record's wording names the reach";
  SampleSize = 0;
}

// The ring: as many variants as the reach asks for, capped by the calls and the arena; each with
// every contestant's count and zero margins between; a call comes back to a variant only after
// all the others; the arena zero again afterwards but for the first variant's place.
TEST(UnseenRing, LaysOutVariantsWithTheTextsCountsAndGivesEachInTurn) {
  const std::string text = RandomLines(3000);
  const uint32_t size = static_cast<uint32_t>(text.size());
  const uint64_t stride = UnseenRing::Stride(size);
  EXPECT_EQ(stride % 64, 0u);
  EXPECT_GE(stride, reads::OrenvReadEnd(0, size) + kSampleLeadMargin + kSampleTailMargin);
  const uint32_t blocks = 70;  // the reach of 700 below wants 1 + 10 variants
  const struct {
    const char* what;
    uint32_t calls;
    uint64_t arenaVariants;  // the arena's room, in strides
    uint32_t reach;
    uint32_t variants;
    bool isShort;
  } cases[] = {{"as the reach asks", 50, 20, 700, 11, false},
               {"no more than the calls", 6, 20, 700, 6, false},
               {"no more than the arena holds", 50, 4, 700, 4, true},
               {"a text past the reach is its own ring", 50, 20, 70, 1, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> arenaBytes(c.arenaVariants * stride + 64, 0);
    uint8_t* arena = arenaBytes.data() + (16 - reinterpret_cast<uintptr_t>(arenaBytes.data()) % 16);
    std::memcpy(arena, text.data(), size);
    const std::vector<uint32_t> expected = ContestantCounts(arena, size);
    {
      UnseenRing ring(arena, size, blocks, c.calls, arena, c.arenaVariants * stride, 5, c.reach);
      EXPECT_EQ(ring.Variants(), c.variants) << c.what;
      EXPECT_EQ(ring.Short(), c.isShort) << c.what;
      std::set<std::string> variants;
      for (uint32_t call = 0; call < 2 * c.variants; ++call) {
        const uint8_t* next = ring.Next();
        EXPECT_EQ(next, arena + (call % c.variants) * stride) << c.what << ", call " << call;
        EXPECT_EQ(ContestantCounts(const_cast<uint8_t*>(next), size), expected) << c.what;
        EXPECT_TRUE(std::all_of(next + size, next + stride, [](uint8_t b) { return b == 0; }))
            << c.what << ": the margins between variants are zero";
        variants.insert(std::string(reinterpret_cast<const char*>(next), size));
      }
      EXPECT_EQ(variants.size(), c.variants) << c.what << ": every variant a text of its own";
      if (c.variants == 1) {
        EXPECT_EQ(*variants.begin(), text) << c.what << ": the text itself";
      }
    }
    EXPECT_TRUE(std::all_of(arena + stride, arena + c.arenaVariants * stride,
                            [](uint8_t b) { return b == 0; }))
        << c.what << ": the variants past the first zeroed";
  }
}

// A text in runs of like lines (here runs of 8 lines of one length, the length changing from run
// to run) leaves few surprises in its own order and many in new ones; the unseen count is of new
// orders, with the text's own line ends and blocks. A text of one line length, whose every order
// is itself, keeps its own count, and so does a text that is its own ring (kPredictorReach blocks
// with a line end, here lines of random lengths up to 30 bytes, one in every block): the first
// reading of its own order, not the second that its learned count takes.
TEST(CountUnseenLineEnds, CountsTheSurprisesOfNewLineOrders) {
  std::string runs, same;
  for (uint32_t run = 0; run < 200; ++run) {
    const uint32_t length = 3 + (run * 7919) % 61;
    for (int line = 0; line < 8; ++line) runs.append(length - 2, 'a').append("\r\n");
  }
  for (int line = 0; line < 1600; ++line) same += "abcdefgh\r\n";
  std::string ring(size_t{kPredictorReach} * kLineEndBlockBytes, '\0');
  GenerateSweepText(reinterpret_cast<uint8_t*>(ring.data()), static_cast<uint32_t>(ring.size()),
                    LineShape::kRandom, 16, Readings::kNone);
  const struct {
    const char* what;
    const std::string& text;
    bool ownCount;  // its unseen surprises are its own order's first reading
  } cases[] = {
      {"runs of like lines", runs, false},
      {"lines of one length", same, true},
      {"its own ring", ring, true},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    const uint32_t size = static_cast<uint32_t>(c.text.size());
    const TextCounts own = CountLineEnds(bytes, size),
                     unseen = CountUnseenLineEnds(bytes, size, own);
    EXPECT_EQ(unseen.lineEnds, own.lineEnds) << c.what;
    EXPECT_EQ(unseen.blocks, own.blocks) << c.what;
    if (c.ownCount) {
      EXPECT_EQ(unseen.surprises, own.surprises) << c.what;
    } else {
      EXPECT_GT(unseen.surprises, own.surprises * 3 / 2) << c.what << ": " << own.surprises;
    }
  }
  const TextCounts ringCounts = CountLineEnds(reinterpret_cast<const uint8_t*>(ring.data()),
                                              static_cast<uint32_t>(ring.size()));
  EXPECT_TRUE(IsOwnRing(ringCounts.blocks)) << ringCounts.blocks;
  EXPECT_NE(ringCounts.surprises, ringCounts.learnedSurprises) << "readings a fault could swap";
}

}  // namespace
