// Texts that no call has counted before, with the statistics of the sample: the same bytes, the
// same lines and line lengths, the same counts for every contestant, in a new order for every call,
// written over the sample in place so that they stay in the same pages and cache level.
//
// Why a new order of lines, and not a window or rotation of the sample: a window that starts at
// another offset on every call defeats the predictor too (on the build machine getlinesQX cost
// 400 kilocycles a call over 2000 windows 16k bytes apart, against 65 to 125 on the same start),
// but it needs the text twice over, 2 MB for the default sample, which leaves a 1 MiB L2, and
// the figure would then measure the next level as well as the predictor. A pool of generated
// variants has the same fault. Shuffled lines put every line end at a new position in its block,
// after new neighbours, on every call, in the sample's own pages. Regenerating between calls
// costs time outside the timed call only; the variant is gathered in a scratch buffer of the
// sample's size first, which the timed call never reads (see Next for why, and what the caches
// then hold). A text of kPredictorReach blocks with a line end or more needs none of it: it is its
// own ring (IsOwnRing), and each call counts it in its own order, as a file counted once is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/xorshift.h"
#include "measure/sweep_texts.h"
#include "record/sweep_record.h"

// The blocks with a line end (kLineEndBlockBytes each) that a call's text must be from the last
// time the predictor walked the same text, for the text to be unseen again: texts that the
// predictor walked in between have filled its tables. Measured on the build machine (a Zen 5
// class processor, bench/real_files.cpp --reach, least of 7 rounds, two processes) on held-out
// real CR LF files, getlinesQX's ticks per call against the reach (the ring's variants):
//   20 KiB,  367 blocks:     1,200 counting the file itself, 1,660 at 2,048 (7), 3,400 at 8,192
//                            (24), 9,700 at 32,768 (91), 10,000 with every call on its own (200)
//   400 KiB, 7,572 blocks:   26,000 itself, 158,000 at 8,192 (3), 196,000 at 32,768 (6),
//                            209,000 at 65,536 (10), 207,000 at 262,144 (36), 217,000 at 10^6
//   4 MiB,   80,742 blocks:  1.66 M itself, 2.17 M at 262,144 (5), 2.28 M at 2^20 (14), 2.33 M
//                            at 2^21 (27), orenv_CountFileLines (no branch on the data) 2-4% up
//                            from 2^20 to 2^21 as well
// So the predictor still learns a 4 MiB text of real lines counted over and over, and a text is
// unseen again, within 3%, once about a million blocks with a line end lie between two counts.
constexpr uint32_t kPredictorReach = uint32_t{1} << 20;
// The record's method (kUnseenOwnOrderMethod) and the sweep's plan line give the reach in words.
static_assert(kPredictorReach == 1048576, "say the new reach in run_record.h and run_console.cpp");

// Whether a text of `blocks` blocks with a line end is its own ring: counted over and over in its
// own order, it is unseen again on every call, as no call's text lies within the predictor's
// reach of the last count of the same place. The one rule of the rounds (MeasureInRounds), the
// sweep (UnseenRing) and the prediction (CountUnseenLineEnds).
constexpr bool IsOwnRing(uint32_t blocks, uint32_t reach = kPredictorReach) {
  return blocks >= reach;
}

class UnseenTexts {
 public:
  // Keeps a copy of text[0, size) cut into pieces, each ending just after an LF byte; the bytes
  // after the last such piece stay in place in every variant. Cutting after LF keeps every count:
  // a CR LF pair never straddles a cut, a piece's first byte follows an LF (not a CR) in every
  // order, as it did in the text, and the LF bytes are the same bytes. Contestant 1 counts only
  // the first OrenvReadEnd bytes, fewer than size when size rounds down to whole 2048-byte blocks:
  // only the pieces that end inside them move, so that its count holds too. With ownOrder (the
  // caller's IsOwnRing of the text's blocks with a line end) every call counts the text in its own
  // order instead, and nothing is copied or cut.
  UnseenTexts(const uint8_t* text, uint32_t size, uint32_t seed, bool ownOrder = false);

  // Writes the next variant over out[0, size): the pieces in a new random order (Fisher-Yates from
  // the seed), then reads it from front to back, so that it is the data the caches hold, as the
  // sample is after a call. Any alignment; writes nothing outside [out, out + size). In its own
  // order it leaves out, which holds the text, as it is and unread: the last call read it.
  void Next(uint8_t* out);

  // Writes the next variant over out[0, size) as Next does, straight and without reading it back:
  // for variants laid out ahead of their calls. Not for a text in its own order, which it keeps
  // no copy of: then it writes nothing.
  void Gather(uint8_t* out);

  // Whether every moving piece has one length: then every order has the line ends where the text
  // has them, and every variant is the text's line-end pattern over again.
  bool OneLength() const;

  // Writes the text itself back over out[0, size); in its own order, out already holds it.
  void Restore(uint8_t* out) const;

  // Whether every call counts the text in its own order (it is its own ring).
  bool OwnOrder() const { return ownOrder_; }
  uint32_t Size() const { return size_; }
  // The pieces that move; with fewer than 2 every variant is the text itself.
  size_t Pieces() const { return order_.size(); }

 private:
  std::vector<uint8_t> text_;
  std::vector<uint8_t> scratch_;  // where a variant is gathered before it is copied over out
  uint32_t size_;
  std::vector<uint32_t> starts_;  // piece i is [starts_[i], starts_[i + 1]); the tail follows
  std::vector<uint32_t> order_;   // the moving pieces' order in the last variant
  uint32_t tail_;                 // where the bytes that stay in place start
  XorShift32 random_;
  bool ownOrder_;
};

// Texts that no call has counted since the predictor last could have learned them, for the sweep:
// a ring of new line orders of one text (the pieces of UnseenTexts, each variant shuffled once),
// laid out one after another in an arena, each with the sample's zeroed margins, counted in turn.
// A variant comes round again only after the other variants' blocks with a line end, at least
// kPredictorReach of them, so every call counts a text as if for the first time, at the cost of
// shuffling a few variants per text instead of one per call. A text with kPredictorReach such
// blocks or more is its own ring: by the time a call comes back to its start, the predictor has
// walked more of it than its tables hold, so the text itself is counted, without copies. So is a
// text of lines of one length, whose every variant has its line ends in the same places.
class UnseenRing {
 public:
  // The ring of text[0, size), of blocks blocks with a line end, for `calls` calls, in arena
  // (16-byte aligned, arenaBytes long, zero but for a first variant that may already be text):
  // as many variants as kPredictorReach asks for, no more than the calls or than the arena holds.
  // With one variant, that is text, which must then be at arena.
  // reach other than kPredictorReach is for measuring the reach (bench/real_files.cpp).
  UnseenRing(const uint8_t* text, uint32_t size, uint32_t blocks, uint32_t calls, uint8_t* arena,
             uint64_t arenaBytes, uint32_t seed, uint32_t reach = kPredictorReach);
  ~UnseenRing();  // zeroes the variants it wrote
  UnseenRing(const UnseenRing&) = delete;
  UnseenRing& operator=(const UnseenRing&) = delete;

  // The next call's text: the next variant, read front to back twice when the ring has more than
  // one, so that it sits in the caches as a text counted just before does.
  const uint8_t* Next();

  uint32_t Size() const { return size_; }
  uint32_t Variants() const { return variants_; }
  // Whether the arena held fewer variants than the reach asks for (and the calls allow): then a
  // variant comes round again sooner, and its calls may find it partly learned.
  bool Short() const { return short_; }
  // The bytes from one variant's start to the next's: whole 2048-byte blocks (contestant 1 reads
  // up to the nearest) and both margins, in 64-byte lines.
  static uint64_t Stride(uint32_t size);

 private:
  uint8_t* arena_;
  uint32_t size_;
  uint32_t variants_;
  uint32_t next_ = 0;
  bool short_ = false;
};

// The counts of a text as an unseen measurement counts it: a text of fewer than kPredictorReach
// blocks with a line end is counted in new line orders (UnseenRing), and its surprises are those
// of such orders, the mean over kCountedOrders of them from a fixed seed; a larger text is its own
// ring, counted in its own order, and so are its counts. The line ends and blocks are the text's.
// Real files differ here from the sweep's texts, whose lines are drawn independently: their runs
// of like lines (blank lines, indented blocks, lines of one pattern) leave fewer surprises in
// their own order than in any other. On this project's build machine, held-out real CR LF files of
// 20 KiB to 4 MiB had 0.84 to 1.23 surprises per block with a line end in their own order and 1.10
// to 1.32 in new orders (docs/sweep.md), and their unseen cost was the new orders' one. own is
// the text's CountLineEnds, of a first reading at least, which a caller has already made for its
// own counts: the reading is not made again.
constexpr uint32_t kCountedOrders = 4;
TextCounts CountUnseenLineEnds(const uint8_t* text, uint32_t size, const TextCounts& own);
