// Shuffled lines of the sample, written in place before every call, and the sweep's rings of
// shuffled variants laid out side by side.
#include "measure/unseen_texts.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "counters/read_allowance.h"
#include "harness/sample.h"

UnseenTexts::UnseenTexts(const uint8_t* text, uint32_t size, uint32_t seed, bool ownOrder)
    : size_(size), tail_(0), random_{seed == 0 ? 1u : seed}, ownOrder_(ownOrder) {
  if (ownOrder_) return;  // no copy, no pieces: every call counts the text where it lies
  text_.assign(text, text + size);
  scratch_.resize(size);
  const size_t counted = std::min<size_t>(size, reads::OrenvReadEnd(0, size));
  uint32_t start = 0;
  for (uint32_t i = 0; i < counted; ++i) {
    if (text[i] != '\n') continue;
    starts_.push_back(start);
    start = i + 1;
  }
  tail_ = start;
  starts_.push_back(tail_);  // the end of the last moving piece
  for (uint32_t i = 0; i + 1 < starts_.size(); ++i) order_.push_back(i);
}

namespace {

// Writes back and drops from every cache level each 64-byte line that holds a byte of
// [bytes, bytes + size).
void FlushLines(const uint8_t* bytes, uint32_t size) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes) + size;
  for (uintptr_t line = reinterpret_cast<uintptr_t>(bytes) & ~uintptr_t{63}; line < end; line += 64)
    _mm_clflush(reinterpret_cast<const void*>(line));
}

}  // namespace

void UnseenTexts::Next(uint8_t* out) {
  if (size_ == 0 || ownOrder_) return;
  for (size_t i = order_.size(); i > 1; --i) {
    std::swap(order_[i - 1], order_[random_.Below(static_cast<uint32_t>(i))]);
  }
  // The pieces are gathered into the scratch buffer and the scratch copied over out in one
  // sequential pass, then out is read twice: on the build machine contestant 1, a stream of
  // loads, then costs what it does on the same bytes read back to back (within about 3%), where
  // gathering straight into out and reading it once cost 15% more, and non-temporal stores
  // (clean lines, fetched again from memory) cost 20% more. The caches keep lines that are used
  // again: the gather's random reads of the copy touch each of its lines twice or more, and one
  // pass over out does not yet outrank them.
  uint32_t at = 0;
  for (const uint32_t piece : order_) {
    const uint32_t length = starts_[piece + 1] - starts_[piece];
    std::memcpy(scratch_.data() + at, text_.data() + starts_[piece], length);
    at += length;
  }
  std::memcpy(scratch_.data() + at, text_.data() + tail_, size_ - tail_);
  std::memcpy(out, scratch_.data(), size_);
  // Then the copy and the scratch leave every level (clflush, SSE2), so that of the three only out
  // is in the caches when the call comes, as a text counted just before would be. Kept, the two
  // push a text of a shared level partly out of it: at 4 MiB, in a 32 MiB L3 shared by 15
  // processors, contestant 1's unseen calls took 1.05 to 1.91 times its learned ones (median
  // 1.44) in seven processes, and 0.96 to 1.07 (1.00) with the two flushed; at 400 KiB 1.01 to
  // 1.03 either way.
  FlushLines(scratch_.data(), size_);
  FlushLines(text_.data(), size_);
  // One load per 64-byte line, front to back, twice; the empty asm that takes the sum keeps the
  // loads.
  uint8_t sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < size_; i += 64) sum = static_cast<uint8_t>(sum + out[i]);
  }
  __asm__ __volatile__("" : : "r"(sum));
}

void UnseenTexts::Gather(uint8_t* out) {
  if (ownOrder_) return;
  for (size_t i = order_.size(); i > 1; --i) {
    std::swap(order_[i - 1], order_[random_.Below(static_cast<uint32_t>(i))]);
  }
  uint32_t at = 0;
  for (const uint32_t piece : order_) {
    const uint32_t length = starts_[piece + 1] - starts_[piece];
    std::memcpy(out + at, text_.data() + starts_[piece], length);
    at += length;
  }
  std::memcpy(out + at, text_.data() + tail_, size_ - tail_);
}

bool UnseenTexts::OneLength() const {
  for (size_t i = 2; i < starts_.size(); ++i) {
    if (starts_[i] - starts_[i - 1] != starts_[1] - starts_[0]) return false;
  }
  return true;
}

void UnseenTexts::Restore(uint8_t* out) const {
  if (size_ == 0 || ownOrder_) return;
  std::memcpy(out, text_.data(), size_);
}

uint64_t UnseenRing::Stride(uint32_t size) {
  const uint64_t blocks = (uint64_t{size} + reads::kOrenvBlockBytes - 1) / reads::kOrenvBlockBytes;
  const uint64_t bytes = blocks * reads::kOrenvBlockBytes + kSampleLeadMargin + kSampleTailMargin;
  return (bytes + 63) / 64 * 64;
}

UnseenRing::UnseenRing(const uint8_t* text, uint32_t size, uint32_t blocks, uint32_t calls,
                       uint8_t* arena, uint64_t arenaBytes, uint32_t seed, uint32_t reach)
    : arena_(arena), size_(size), variants_(1) {
  if (size == 0 || IsOwnRing(blocks, reach) || calls < 2) return;
  // Each variant must come back after `reach` blocks of the others.
  const uint64_t wanted = 1 + (uint64_t{reach} + blocks - 1) / std::max(blocks, 1u);
  const uint64_t room = arenaBytes / Stride(size);
  const uint64_t needed = std::min(wanted, uint64_t{calls});
  variants_ = static_cast<uint32_t>(std::max<uint64_t>(1, std::min(needed, room)));
  short_ = variants_ < needed;
  if (variants_ == 1) return;
  UnseenTexts orders(text, size, seed);  // keeps its own copy: text may be the first variant
  if (orders.OneLength()) {
    variants_ = 1;
    short_ = false;
    return;
  }
  for (uint32_t k = 0; k < variants_; ++k) orders.Gather(arena_ + k * Stride(size));
}

UnseenRing::~UnseenRing() {
  if (variants_ == 1) return;  // the text itself, whose owner zeroes it
  for (uint32_t k = 1; k < variants_; ++k) std::memset(arena_ + k * Stride(size_), 0, size_);
}

const uint8_t* UnseenRing::Next() {
  const uint8_t* text = arena_ + next_ * Stride(size_);
  next_ = next_ + 1 == variants_ ? 0 : next_ + 1;
  if (variants_ == 1) return text;  // the last call read it, as it reads it again
  // One load per 64-byte line, front to back, twice (UnseenTexts::Next says why twice); the empty
  // asm that takes the sum keeps the loads.
  uint8_t sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < size_; i += 64) sum = static_cast<uint8_t>(sum + text[i]);
  }
  __asm__ __volatile__("" : : "r"(sum));
  return text;
}

TextCounts CountUnseenLineEnds(const uint8_t* text, uint32_t size, const TextCounts& own) {
  TextCounts counts = {own.lineEnds, own.blocks, own.surprises, 0};
  if (IsOwnRing(counts.blocks)) return counts;
  UnseenTexts orders(text, size, 0x0CD3A11Eu);
  if (orders.Pieces() < 2) return counts;
  std::vector<uint8_t> order(size);
  uint64_t surprises = 0;
  for (uint32_t k = 0; k < kCountedOrders; ++k) {
    orders.Gather(order.data());
    surprises += CountLineEnds(order.data(), size, Readings::kFirst).surprises;
  }
  counts.surprises = static_cast<uint32_t>((surprises + kCountedOrders / 2) / kCountedOrders);
  return counts;
}
