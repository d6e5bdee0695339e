// The sweep's sizes and texts.
#include "measure/sweep_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "harness/xorshift.h"

namespace {

// The branches of a CR LF contestant's walk as its processor's predictor sees them, and what a
// model of that predictor mispredicts. Each block's walk is entered or not (one branch), then goes
// on from line end to line end while its mask has another bit (one branch per line end, taken
// but for the last). The model: a table of 2-bit counters indexed by the last kSurpriseHistory
// outcomes and the branch, as a history-indexed predictor keeps; and kSurpriseLongEntries tagged
// 3-bit counters indexed by a hash of the last kSurpriseLongHistory, whose entry is made where the
// short table mispredicted and which predicts from then on wherever its tag matches. The short
// history covers two or three lines and misses most line ends of varied lengths, which a processor
// counting such a text for the first time misses too; the long one learns a period longer than the
// short history can place, as a processor does within a call (120-byte lines repeat every 15
// blocks, 19 outcomes: the short table misses one block in four of them, the long table none once
// it has seen the period), and on varied lengths its histories never come back.
//
// Its sizes are the build machine's (Zen 5), measured on the shape half's real texts
// (bench/real_texts.py) against the sweep's fits, each text measured between the sweep's rounds
// in the sweep's own process. A long table of 65536 entries on 64 outcomes found more in a real
// text's own order than the processor does: its 80 MiB text was predicted 0.91 of its cost in
// memory, against 0.94 with 16384 entries on 128 outcomes. And the processor learns a 4 MiB text
// across calls where it can hold what it missed: lines of 181 to 195 bytes, one surprise in two
// line ends, cost 920 kilocycles on a first call and 446 on the mean of 50, while texts with four
// times the surprises got 5% to 9% faster. A second reading of this model (CountingLineEnds)
// shows the same, with the table of 16384 entries: 40% fewer surprises on the first text, 5% to 8%
// fewer on the others; with 65536, 42% fewer on those too.
class WalkPredictor {
 public:
  uint32_t mispredicts = 0;
  void Block(uint32_t lineEnds) {
    Branch(kEnter, lineEnds > 0);
    if (lineEnds == 0) return;
    for (uint32_t k = 1; k < lineEnds; ++k) Branch(kNext, true);
    Branch(kNext, false);
  }

 private:
  static constexpr uint32_t kEnter = 0, kNext = 1;
  struct Tagged {
    uint16_t tag = 0;
    uint8_t counter = 0;  // taken from 4 up
    bool used = false;
  };
  void Branch(uint32_t site, bool taken) {
    uint8_t& counter = short_[((recent_ & kShortMask) << 1) | site];  // taken from 2 up
    // A multiplicative hash of the 128 outcomes (two words, each mixed in turn) and the branch:
    // its low bits place the entry, its high ones tag it, so two histories share a prediction only
    // where both their places and their tags agree (one in 65536 of the pairs that share a place).
    uint64_t hash = (recent_ ^ site) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
    hash = (hash ^ older_) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
    Tagged& entry = long_[hash & (kSurpriseLongEntries - 1)];
    const uint16_t tag = static_cast<uint16_t>(hash >> 48);
    const bool hit = entry.used && entry.tag == tag;
    const bool predicted = hit ? entry.counter >= 4 : counter >= 2;
    if (predicted != taken) {
      ++mispredicts;
      if (!hit) entry = {tag, static_cast<uint8_t>(taken ? 4 : 3), true};
    }
    if (hit) {
      entry.counter = static_cast<uint8_t>(taken ? std::min(entry.counter + 1, 7)
                                                 : std::max(entry.counter - 1, 0));
    } else {
      counter = static_cast<uint8_t>(taken ? std::min(counter + 1, 3) : std::max(counter - 1, 0));
    }
    older_ = (older_ << 1) | (recent_ >> 63);  // 128 outcomes: kSurpriseLongHistory
    recent_ = (recent_ << 1) | (taken ? 1u : 0u);
  }
  static_assert(kSurpriseLongHistory == 128, "the long history is two 64-bit words");
  static constexpr uint64_t kShortMask = (uint64_t{1} << kSurpriseHistory) - 1;
  uint64_t recent_ = 0, older_ = 0;  // the last 64 outcomes, and the 64 before them
  std::vector<uint8_t> short_ = std::vector<uint8_t>(size_t{2} << kSurpriseHistory, 1);
  std::vector<Tagged> long_ = std::vector<Tagged>(kSurpriseLongEntries);
};

// Counts the line ends written and the blocks their LF bytes fall in; the LF bytes come in
// ascending order, so a block is new when it differs from the last one counted.
// The surprises (TextCounts) are what the model predictor mispredicts on the walks, fed each
// block's count of line ends once the block is complete (Close(upTo) completes every block before
// upTo): on a first reading, and on a second one by the same predictor, which the first has
// taught, as the calls after the first of a learned measurement find it. Without readings, no
// surprises are counted.
struct CountingLineEnds {
  explicit CountingLineEnds(uint32_t size, Readings readings) : readings(readings) {
    if (readings != Readings::kNone) lineEndsOf.reserve(size / kLineEndBlockBytes + 1);
  }
  Readings readings;
  TextCounts counts = {0, 0, 0, 0};
  uint32_t lastBlock = UINT32_MAX;
  uint32_t block = 0, inBlock = 0;  // the block being counted, and its line ends so far
  std::vector<uint8_t> lineEndsOf;  // each complete block's line ends (32 at most), for a reading
  void At(uint32_t lf) {
    Close(lf / kLineEndBlockBytes);
    ++inBlock;
    ++counts.lineEnds;
    if (lf / kLineEndBlockBytes != lastBlock) {
      lastBlock = lf / kLineEndBlockBytes;
      ++counts.blocks;
    }
  }
  // Completes the blocks up to (not including) upTo; the run of empty blocks of a long line costs
  // one branch each.
  void Close(uint32_t upTo) {
    if (readings == Readings::kNone) return;
    for (; block < upTo; ++block) {
      lineEndsOf.push_back(static_cast<uint8_t>(inBlock));
      inBlock = 0;
    }
  }
  TextCounts Done(uint32_t size) {
    Close((size + kLineEndBlockBytes - 1) / kLineEndBlockBytes);
    if (readings == Readings::kNone) return counts;
    WalkPredictor predictor;
    for (const uint8_t n : lineEndsOf) predictor.Block(n);
    counts.surprises = predictor.mispredicts;
    if (readings == Readings::kFirstAndSecond) {
      for (const uint8_t n : lineEndsOf) predictor.Block(n);
      counts.learnedSurprises = predictor.mispredicts - counts.surprises;
    }
    return counts;
  }
};

// A size in whole MiB, as the cap's reason names it (the sizes there are MiB and up).
std::string MiB(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

SweepTop SweepTopSize(std::span<const SweepLevel> levels, uint32_t capacity) {
  if (levels.empty()) return {capacity, ""};
  uint64_t largest = 0;
  for (const SweepLevel& level : levels) largest = std::max(largest, level.bytes);
  const uint64_t wanted = largest * kSweepPastLastLevel;
  if (wanted <= kSweepLargestText) return {wanted, ""};
  return {kSweepLargestText, "sizes stop at " + MiB(kSweepLargestText) + ", short of " +
                                 std::to_string(kSweepPastLastLevel) +
                                 " times the largest level (" + MiB(largest) +
                                 "): a 32-bit process cannot count on more address space in one "
                                 "piece"};
}

bool NearCacheLevel(uint64_t bytes, std::span<const SweepLevel> levels) {
  for (const SweepLevel& level : levels) {
    if (bytes > ZoneBelow(level) && bytes < ZoneAbove(level)) return true;
  }
  return false;
}

std::vector<uint32_t> SweepSizes(std::span<const SweepLevel> levels, uint64_t top,
                                 uint64_t denseUpTo) {
  // The stretches of sizes outside every level's zone, from the smallest text to the top: each
  // zone cuts the stretch it falls in.
  std::vector<std::pair<uint64_t, uint64_t>> stretches = {{kSweepSmallestText, top}};
  for (const SweepLevel& level : levels) {
    const uint64_t below = ZoneBelow(level), above = ZoneAbove(level);  // the zone's ends, kept
    std::vector<std::pair<uint64_t, uint64_t>> cut;
    for (const auto& [low, high] : stretches) {
      if (high <= below || low >= above) {
        cut.push_back({low, high});
        continue;
      }
      if (low <= below) cut.push_back({low, below});
      if (high >= above) cut.push_back({above, high});
    }
    stretches = cut;
  }
  std::vector<std::pair<uint64_t, uint64_t>> split;
  for (const auto& [low, high] : stretches) {
    if (low < denseUpTo && denseUpTo < high) {
      split.push_back({low, denseUpTo});
      split.push_back({denseUpTo, high});
    } else {
      split.push_back({low, high});
    }
  }
  // Whether a stretch ends where a shared level's zone begins: its sizes are that level's own.
  const auto underShared = [&](uint64_t high) {
    return std::any_of(levels.begin(), levels.end(),
                       [&](const SweepLevel& l) { return l.shared && ZoneBelow(l) == high; });
  };
  std::vector<uint32_t> sizes;
  for (const auto& [low, high] : split) {
    sizes.push_back(static_cast<uint32_t>(low));
    const double ratio = static_cast<double>(high) / low;
    const double most = high <= denseUpTo   ? kSweepMaxStep
                        : underShared(high) ? kSweepMaxStepShared
                                            : kSweepMaxStepPast;
    const int steps = static_cast<int>(std::ceil(std::log(ratio) / std::log(most)));
    for (int k = 1; k < steps; ++k) {
      sizes.push_back(static_cast<uint32_t>(std::lround(low * std::pow(ratio, 1.0 * k / steps))));
    }
    sizes.push_back(static_cast<uint32_t>(high));
  }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

namespace {

// The line lengths (CR LF included) of this project's build machine's headers, documentation and
// library sources, half of them by a hash of their paths (bench/real_texts.py table; the other
// half is what bench/model.sh checks the model on): each bucket's upper length and its
// weight out of about 4096. One line in eight is blank; one in twelve is over 88 bytes.
struct LengthBucket {
  uint16_t upTo, weight;
};
constexpr LengthBucket kRealLengths[] = {
    {2, 501},  {4, 117},  {8, 201},  {12, 113}, {16, 107}, {20, 145}, {24, 181}, {28, 217},
    {32, 193}, {36, 194}, {40, 183}, {48, 321}, {56, 294}, {64, 279}, {72, 339}, {80, 326},
    {88, 117}, {96, 43},  {112, 55}, {128, 44}, {160, 49}, {200, 51}, {240, 15}, {400, 10}};
constexpr uint32_t kRealWeights = [] {
  uint32_t sum = 0;
  for (const LengthBucket& b : kRealLengths) sum += b.weight;
  return sum;
}();

// One length from the table, uniform within its bucket, its body (past the CR LF) scaled from
// the table's own mean to mean.
uint32_t RealLength(XorShift32& random, uint32_t mean) {
  uint32_t pick = random.Below(kRealWeights), below = 1;
  const LengthBucket* bucket = kRealLengths;
  for (; pick >= bucket->weight; ++bucket) {
    pick -= bucket->weight;
    below = bucket->upTo;
  }
  const uint32_t length = below + 1 + random.Below(bucket->upTo - below);
  return 2 + static_cast<uint32_t>(uint64_t{length - 2} * (mean - 2) / (kRealTableMean - 2));
}

}  // namespace

TextCounts GenerateSweepText(uint8_t* out, uint32_t size, LineShape shape, uint32_t meanLineLength,
                             Readings readings) {
  const uint32_t mean = std::max(meanLineLength, 2u);
  // The letters of byte i are 'a' + i % 26; a line's body is copied from this run at its start's
  // place in the cycle, which writes large texts at memory speed.
  constexpr uint32_t kLongestBody = 2 * 120;
  static const auto letters = [] {
    std::vector<uint8_t> run(26 + kLongestBody);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>('a' + i % 26);
    return run;
  }();
  XorShift32 random = {shape == LineShape::kReal
                           ? 0x85EBCA6Bu ^ mean
                           : 0x9E3779B9u ^ (mean * 2 + (shape == LineShape::kRandom ? 1 : 0))};
  CountingLineEnds counting(size, readings);
  uint32_t at = 0;
  while (at < size) {
    const uint32_t length = shape == LineShape::kFixed ? mean
                            : shape == LineShape::kRandom
                                ? 2 + random.Below(2 * mean - 3)  // 2..2m-2
                                : RealLength(random, mean);
    uint32_t body = std::min(length - 2, size - at);
    while (body > 0) {  // letters: never CR, LF or zero
      const uint32_t piece = std::min(body, kLongestBody);
      std::memcpy(out + at, letters.data() + at % 26, piece);
      at += piece;
      body -= piece;
    }
    if (size - at < 2) break;
    out[at++] = '\r';
    counting.At(at);
    out[at++] = '\n';
  }
  // A last line cut one byte short of its CR LF ends in one more letter.
  for (; at < size; ++at) out[at] = 'z';
  return counting.Done(size);
}

namespace {

constexpr const char* kHoldoutWords[] = {
    "if",     "for",   "while", "return", "int",   "char",  "const", "void",  "static", "struct",
    "size_t", "count", "buf",   "line",   "end",   "off",   "len",   "value", "status", "error",
    "begin",  "next",  "data",  "text",   "word",  "read",  "write", "file",  "open",   "close",
    "result", "index", "mask",  "block",  "shift", "table", "start", "stop"};
constexpr uint32_t kHoldoutWordCount = sizeof kHoldoutWords / sizeof kHoldoutWords[0];
constexpr const char* kStatementEnds[] = {";", ";", ";", " {", "}", "(x);", " = 0;"};
constexpr uint32_t kIndents[] = {0, 0, 1, 1, 1, 2, 2, 3};  // levels of 4 blanks
constexpr uint32_t kLongestComment = 48;                   // words

// One line of the holdout text into line (without its CR LF); returns its length.
uint32_t HoldoutLine(XorShift32& random, char* line) {
  uint32_t n = 0;
  const auto put = [&](const char* text) {
    const size_t length = std::strlen(text);
    std::memcpy(line + n, text, length);
    n += static_cast<uint32_t>(length);
  };
  const uint32_t kind = random.Below(100);
  if (kind < 12) return 0;  // a blank line
  for (uint32_t level = kIndents[random.Below(8)]; level > 0; --level) put("    ");
  if (kind < 25) {  // a comment: a word count with a long tail, 10 on average
    put("//");
    uint32_t words = 1;
    while (words < kLongestComment && random.Below(10) != 0) ++words;
    for (; words > 0; --words) {
      put(" ");
      put(kHoldoutWords[random.Below(kHoldoutWordCount)]);
    }
    return n;
  }
  // A statement: one to seven words and an ending.
  for (uint32_t words = 1 + random.Below(7); words > 0; --words) {
    put(kHoldoutWords[random.Below(kHoldoutWordCount)]);
    if (words > 1) put(" ");
  }
  put(kStatementEnds[random.Below(sizeof kStatementEnds / sizeof kStatementEnds[0])]);
  return n;
}

}  // namespace

TextCounts GenerateHoldoutText(uint8_t* out, uint32_t size, Readings readings) {
  XorShift32 random = {0x6A09E667u};
  CountingLineEnds counting(size, readings);
  // Room for the longest line: 3 indents, "//" and 48 words of at most 6 letters and a blank.
  char line[16 + 2 + kLongestComment * 8];
  uint32_t at = 0;
  while (size - at >= 2) {
    // The line, cut where the text must end with its CR LF.
    const uint32_t body = std::min(HoldoutLine(random, line), size - at - 2);
    std::memcpy(out + at, line, body);
    at += body;
    out[at++] = '\r';
    counting.At(at);
    out[at++] = '\n';
  }
  if (at < size) out[at] = ' ';  // one byte left: a blank, no line end
  return counting.Done(size);
}

TextCounts CountLineEnds(const uint8_t* text, uint32_t size, Readings readings) {
  CountingLineEnds counting(size, readings);
  for (uint32_t i = 0; i < size; ++i) {
    if (text[i] == '\n') counting.At(i);
  }
  return counting.Done(size);
}
