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
// then hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/xorshift.h"

class UnseenTexts {
 public:
  // Keeps a copy of text[0, size) cut into pieces, each ending just after an LF byte; the bytes
  // after the last such piece stay in place in every variant. Cutting after LF keeps every count:
  // a CR LF pair never straddles a cut, a piece's first byte follows an LF (not a CR) in every
  // order, as it did in the text, and the LF bytes are the same bytes. Contestant 1 counts only
  // the first OrenvReadEnd bytes, fewer than size when size rounds down to whole 2048-byte blocks:
  // only the pieces that end inside them move, so that its count holds too.
  UnseenTexts(const uint8_t* text, uint32_t size, uint32_t seed);

  // Writes the next variant over out[0, size): the pieces in a new random order (Fisher-Yates from
  // the seed), then reads it from front to back, so that it is the data the caches hold, as the
  // sample is after a call. Any alignment; writes nothing outside [out, out + size).
  void Next(uint8_t* out);

  // Writes the text itself back over out[0, size).
  void Restore(uint8_t* out) const;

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
};

// How the texts are made, as the record and the JSON say it.
constexpr const char* kUnseenTextsMethod =
    "the sample's lines (each up to and including its LF byte) in a new random order before "
    "every call, written over the sample in place";
