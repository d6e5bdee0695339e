// Differential fuzz target for the four contestants and the peers: each one runs on fuzzer-made
// data in a buffer that holds exactly the bytes its contract lets it read (for a peer, its data
// alone), and its count is checked against the byte-by-byte reference of its counting rule
// (tests/reference.h).
//
// Input layout:
//   byte 0      bits 0-3: the start's offset from a multiple of 16 (getlines always runs at 0,
//               since its contract demands an aligned start); bits 4-5: the fill of the bytes
//               just left of the readable window (zero, CR, LF or 0xFF).
//   bytes 1-2   the data length, little-endian (0 to 65535). Missing header bytes count as 0.
//   the rest    the payload: byte k of it is the byte at start - 1 + k, repeated end to end as
//               often as it takes to cover the data and the margin after it (all zero when the
//               payload is empty). So the byte before the start is the payload's first byte, a
//               short input can stand for long data, and every contestant sees the same bytes.
//
// Invariants checked on every input, for every contestant and every peer that runs here. A
// contestant runs on all of the data; a peer starts at the input's alignment, has no margins, and
// runs on a bounded part of a long input (PeerLength: the three byte-at-a-time peers on 256 bytes
// plus the length's remainder by 64, the vector peers on 4096 plus the remainder by 256), except
// CrLfPairsSse2, which invariant 5 needs on all of it. Only placement 0 of each routine, the
// source's own object, is linked here; the copies at the other placements are the same source.
//   1. Its count equals its rule's reference count on the same bytes, margins included. The rules
//      are counted from one tally of the input's bytes, shared by every contestant and peer.
//   2. It reads nothing outside [start - before, end + after), the margins its read facts in
//      counters/read_allowance.h allow. The window's readable bytes end exactly at end + after,
//      everything of its arena past them is poisoned, so the address sanitizer reports any read
//      past it; the whole 8-byte granules left of the window are poisoned too; the few bytes
//      between them and the window (a granule cannot be poisoned in front of its readable bytes)
//      hold the fill byte 0 chose, which no reference reads, so a read of them shows up as a wrong
//      count for some fill.
//   3. It writes nothing: the window and the bytes left of it are unchanged. The bytes left of its
//      start, which the next window rewrites, are compared after every call; the bytes from the
//      start on, which no window rewrites, once after all the calls, and should they differ (or a
//      count be wrong, which a write may cause in a later routine), the routines run again, each
//      checked in full right after its call, so that the fault is charged to its routine.
//   4. No undefined behaviour (the undefined-behaviour sanitizer aborts on any).
//   5. On a text whose CR LF pairs all lie inside the data as a contestant reads it, that CR LF
//      contestant's count equals CrLfPairsSse2's: the pair count without a walk is the count the
//      walks give. "Inside" is what each contestant's rule adds on the edges: no pair of the byte
//      before start and the first byte (getlinesQX, getlines); none with its LF past the data in
//      the rest of getlines's last block; for CompteurLignes, none of the last byte and the byte
//      past the data, and no zero byte in the head, where it stops.
// A failed check prints the routine, the alignment, the length and both counts, then aborts,
// which libFuzzer reports as a crash with the input saved.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "counters/counters.h"
#include "cpu/cpu.h"
#include "peers/peers.h"
#include "reference.h"

// The poisoning is asked of the address sanitizer's run-time by its functions, not its macros:
// in the libFuzzer build this file is not instrumented itself (see fuzz/CMakeLists.txt), which
// turns the macros into nothing, but it is linked with the run-time, and says so by defining
// LINEBENCH_FUZZ_ASAN.
#if defined(__SANITIZE_ADDRESS__)
#define LINEBENCH_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINEBENCH_FUZZ_ASAN 1
#endif
#endif
#if defined(LINEBENCH_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#define POISON(address, size) __asan_poison_memory_region(address, size)
#define UNPOISON(address, size) __asan_unpoison_memory_region(address, size)
// The only blocks that are freed are libFuzzer's copies of the inputs, one per execution, and the
// default quarantine of 256 MB that holds them back from reuse grew the process by that much over
// a run. A few megabytes still catch a use after free of the latest copies.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Copies n bytes of the image (never overlapping) by a loop of our own rather than memcpy, whose
// calls in the libFuzzer build go through the address sanitizer's check of both ranges: a scan of
// their shadow that cost about as much as the copy. 16 bytes a step; the empty asm, which may
// touch memory as far as the compiler knows, keeps it from turning the loop back into a call.
void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
    __asm__ volatile("" : : : "memory");
  }
  for (; i < n; ++i) to[i] = from[i];
}

// The input, decoded as the file header describes.
struct Input {
  uint32_t alignment;
  uint8_t leftFill;
  uint32_t length;
  const uint8_t* payload;
  size_t payloadSize;

  // Writes the bytes from start + from to start + to (from >= -1) at out, the payload repeated.
  void Fill(uint8_t* out, int64_t from, int64_t to) const {
    const size_t total = static_cast<size_t>(to - from);
    if (payloadSize == 0) {
      std::memset(out, 0, total);
      return;
    }
    // One period of the payload, from the byte that lands on `from` on...
    const size_t at = static_cast<size_t>(from + 1) % payloadSize;
    size_t done = std::min(total, payloadSize - at);
    CopyBytes(out, payload + at, done);
    const size_t wrap = std::min(total - done, at);
    CopyBytes(out + done, payload, wrap);
    done += wrap;
    // ...then the written bytes copied after themselves: done stays a whole number of periods,
    // so a short payload over long data costs a few long copies, not one short copy per period.
    while (done < total) {
      const size_t run = std::min(done, total - done);
      CopyBytes(out + done, out, run);
      done += run;
    }
  }
};

Input Decode(const uint8_t* data, size_t size) {
  static const uint8_t kLeftFills[4] = {0x00, '\r', '\n', 0xFF};
  uint8_t header[3] = {0, 0, 0};
  const size_t headerSize = size < 3 ? size : 3;
  if (headerSize != 0) std::memcpy(header, data, headerSize);  // data may be null when empty
  return {header[0] & 15u, kLeftFills[(header[0] >> 4) & 3],
          static_cast<uint32_t>(header[1] | header[2] << 8), data + headerSize, size - headerSize};
}

// What a contestant may read besides its data, as its contract states.
struct Margins {
  uint32_t before;
  uint32_t after;
};

// A contestant's margins from its read contract: what it may read before start, and past the end
// of its data (none when it reads less than its data).
Margins MarginsOf(const reference::Contestant& c, uint32_t alignment, uint32_t length) {
  const size_t end = c.readsEnd(alignment, length);
  return {static_cast<uint32_t>(c.readsBefore),
          end > length ? static_cast<uint32_t>(end - length) : 0};
}

// The most a window can hold: the bytes left of its start in the arena (under 32, the margin
// before included), the longest data and the widest margin after (orenv_CountFileLines rounds up
// to a whole 2048-byte block, so at most half a block past the data), in whole 16-byte units.
constexpr size_t kMaxLength = 0xFFFF;
constexpr size_t kArenaSize = (16 + 16 + kMaxLength + 2048 + 15) / 16 * 16;

// The bytes from start - 1 on, the payload repeated: what every window is copied from and
// compared with afterwards. Built once per input, whatever the number of contestants.
class Image {
 public:
  // Fills the image from start - 1 to end + after; the whole must fit in kArenaSize bytes.
  void Build(const Input& input, uint32_t after) {
    size_ = size_t{1} + input.length + after;
    if (size_ > sizeof bytes_) std::abort();
    input.Fill(bytes_, -1, static_cast<int64_t>(size_) - 1);
  }
  // The byte at start + offset (offset >= -1).
  const uint8_t* At(int64_t offset) const { return bytes_ + (offset + 1); }

 private:
  size_t size_ = 0;
  uint8_t bytes_[kArenaSize];
};

// Whether the n bytes at a and b are equal. A loop of our own, not memcmp: a call of memcmp goes
// through the address sanitizer's check of both ranges and libFuzzer's trace of the compare, which
// took longer than the compare. Word by word (a fixed-size memcpy is a load, no call), which -O2
// turns into 16-byte steps.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  uint64_t differs = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differs |= x ^ y;
  }
  for (; i < n; ++i) differs |= a[i] ^ b[i];
  return differs == 0;
}

// Where the contestants' windows are laid out, one after the other: an arena that is made once
// and stays poisoned outside the window in use, so an input costs no allocation (ASan's quarantine
// of freed blocks, which grew the process to half a gigabyte, never fills). The contestants that
// start at the same alignment share an arena and the one copy of the image in it; between them,
// and between inputs, only the bytes whose state changes are poisoned or unpoisoned, and only the
// bytes left of the start are rewritten.
class Arena {
 public:
  Arena() { POISON(bytes_, sizeof bytes_); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // The offset of a start at `alignment`: room for the bytes left of any window (under 32), and
  // the arena is 16-byte aligned, so the start is at that alignment.
  static size_t StartOffset(uint32_t alignment) { return 16 + alignment; }

  // Copies the image from start - 1 to start + length + after into the arena, for a start at
  // `alignment`.
  void Load(const Image& image, uint32_t alignment, uint32_t length, uint32_t after) {
    const size_t start = StartOffset(alignment), end = start + length + after;
    if (end > kArenaSize) std::abort();
    Readable((start - 1) & ~size_t{7}, end);
    CopyBytes(bytes_ + start - 1, image.At(-1), end - (start - 1));
    bodyStart_ = start;
    bodyEnd_ = end;
  }

  // Whether the bytes loaded from start on are still the image's. No window rewrites them (each
  // rewrites only what lies left of its start), so after any number of calls a change is a write.
  // They are made readable first, for the last window may end before them (the next window sets
  // its own edges again).
  bool BodyUnchanged(const Image& image) {
    Readable(bodyStart_ & ~size_t{7}, bodyEnd_);
    return SameBytes(bytes_ + bodyStart_, image.At(0), bodyEnd_ - bodyStart_);
  }

  // Makes exactly [from, to) readable (from a whole granule: a granule cannot be poisoned in
  // front of its readable bytes), touching only the shadow of the bytes whose state changes.
  void Readable(size_t from, size_t to) {
    if (from % 8 != 0 || from > to || to > kArenaSize) std::abort();
    // The bytes newly readable, then the bytes no longer readable. The readable bytes' end may
    // sit inside a granule; poisoning from there keeps the bytes before it readable, unpoisoning
    // up to there leaves the bytes after it poisoned.
    if (from < from_) UNPOISON(bytes_ + from, std::min(to, from_) - from);
    if (to > to_) UNPOISON(bytes_ + std::max(from, to_), to - std::max(from, to_));
    if (from_ < from && from_ < to_) POISON(bytes_ + from_, std::min(to_, from) - from_);
    if (to_ > to && to_ > from_) POISON(bytes_ + std::max(to, from_), to_ - std::max(to, from_));
    from_ = from;
    to_ = to;
#if defined(LINEBENCH_FUZZ_ASAN)
    // The window's edges, checked on every layout: readable inside, poisoned just outside.
    if ((from != 0 && !__asan_address_is_poisoned(bytes_ + from - 1)) ||
        (to != kArenaSize && !__asan_address_is_poisoned(bytes_ + to)) ||
        (to > from && (__asan_address_is_poisoned(bytes_ + from) ||
                       __asan_address_is_poisoned(bytes_ + to - 1)))) {
      std::fprintf(stderr, "arena: readable bytes not exactly [%zu, %zu)\n", from, to);
      std::abort();
    }
#endif
  }

  uint8_t* At(size_t offset) {
    return bytes_ + offset;
  }

 private:
  alignas(16) uint8_t bytes_[kArenaSize];
  size_t from_ = 0, to_ = 0;            // the readable bytes
  size_t bodyStart_ = 0, bodyEnd_ = 0;  // the bytes Load copied from start on
};

// One contestant's buffer in an arena that holds the image at its start: some bytes left of the
// window, then the margin before, the data and the margin after, where the readable bytes end.
// The bytes left of the window are as many as it takes to reach a whole granule.
class Window {
 public:
  // A window of `length` bytes of data (at most the input's length).
  Window(Arena& arena, const Input& input, const Image& image, uint32_t alignment, uint32_t length,
         Margins margins)
      : start_(Arena::StartOffset(alignment)),
        begin_(start_ - margins.before),
        poisoned_(begin_ & ~size_t{7}),  // whole granules only
        end_(start_ + length + margins.after),
        fill_(input.leftFill),
        arena_(arena),
        image_(image.At(-int64_t{margins.before})) {
    arena_.Readable(poisoned_, end_);
    std::memset(arena_.At(poisoned_), fill_, begin_ - poisoned_);
    // The margin before, which the previous window may have covered with its fill.
    std::memcpy(arena_.At(begin_), image_, start_ - begin_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const uint8_t* start() { return arena_.At(start_); }
  // Whether the bytes left of the start, which this window wrote and the next rewrites, still hold
  // the fill and the margin before; the image, which no contestant is given, is the copy to
  // compare with. The bytes from the start on are the arena's to check (Arena::BodyUnchanged).
  bool LeftUnchanged() {
    for (size_t i = poisoned_; i < begin_; ++i) {
      if (*arena_.At(i) != fill_) return false;
    }
    return SameBytes(arena_.At(begin_), image_, start_ - begin_);
  }

 private:
  const size_t start_;
  const size_t begin_;
  const size_t poisoned_;
  const size_t end_;  // where the readable bytes end
  const uint8_t fill_;
  Arena& arena_;
  const uint8_t* const image_;
};

[[noreturn]] void Fail(const char* routine, uint32_t alignment, uint32_t length, const char* what,
                       uint32_t count, uint32_t expected) {
  std::fprintf(stderr, "%s at alignment %u, length %u: %s (count %u, reference %u)\n", routine,
               static_cast<unsigned>(alignment), static_cast<unsigned>(length), what,
               static_cast<unsigned>(count), static_cast<unsigned>(expected));
  std::abort();
}

// Whether every CR LF pair that the named CR LF contestant's rule counts on these bytes lies
// wholly inside the data, so that its count is the pair count inside; false for orenv, which
// counts LF bytes. The image holds the bytes from start - 1 to past the widest margin after.
bool CountsOnlyPairsInside(const char* name, const Image& image, uint32_t alignment,
                           uint32_t length) {
  const auto pairEndingAt = [&](int64_t lf) {
    return *image.At(lf - 1) == '\r' && *image.At(lf) == '\n';
  };
  const bool acrossStart = length > 0 && pairEndingAt(0);
  if (std::strcmp(name, "getlinesQX") == 0) return !acrossStart;
  if (std::strcmp(name, "getlines") == 0) {
    // Its scan runs on to the end of the 16-byte block that holds the end.
    for (uint32_t lf = length; lf < reads::GetlinesReadEnd(0, length); ++lf) {
      if (pairEndingAt(lf)) return false;
    }
    return !acrossStart;  // (with no data, the loop has tested the pair across start)
  }
  if (std::strcmp(name, "CompteurLignes") == 0) {
    const uint32_t head = (16 - alignment) % 16;
    for (uint32_t i = 0; i < head && i < length; ++i) {
      if (*image.At(i) == 0) return false;
    }
    return length == 0 || !pairEndingAt(length);
  }
  return false;
}

// The peers that take one byte (or one line end) a step, in code the compiler makes from a plain
// loop.
bool ByteAtATime(const char* peer) {
  static const char* const kNames[] = {"ByteLoopCrLf", "StdCountLf", "MemchrLf"};
  for (const char* name : kNames) {
    if (std::strcmp(name, peer) == 0) return true;
  }
  return false;
}

// The length a peer runs on: the input's, up to a span; past it, the span and the length's
// remainder by a step, so that every tail the peer can have still ends the data. Run on all of a
// long input, the peers took most of each execution, yet past a few of their passes nothing of
// theirs depends on the length but that remainder (their long runs, where lanes are folded, are
// the unit suite's: peers_test.cpp). A byte-at-a-time peer gets 256 bytes and a step of 64 (a
// loop the compiler vectorised takes 64 bytes a step at most); a vector peer 4096 bytes and a
// step of 256 (two passes of the widest, AVX-512 peer's 128 bytes).
uint32_t PeerLength(bool byteAtATime, uint32_t length) {
  const uint32_t span = byteAtATime ? 256 : 4096, step = byteAtATime ? 64 : 256;
  return length <= span ? length : span + length % step;
}

// A peer that runs here, with its rule and how it is run, found once rather than by name on
// every input.
struct PeerCheck {
  const Peer* peer;
  const reference::PeerRule* rule;
  bool byteAtATime;
  bool pairCounter;  // CrLfPairsSse2, whose count the CR LF contestants are held to (invariant 5)
};

std::vector<PeerCheck> PeersHere() {
  const VectorExtensions extensions = ReadVectorExtensions();
  std::vector<PeerCheck> checks;
  for (size_t i = 0; i < kPeerCount; ++i) {
    const Peer& peer = kPeers[i];
    if (!PeerRunsHere(peer, extensions)) continue;
    const reference::PeerRule* rule = reference::PeerRuleOf(peer.routine);
    if (rule == nullptr) {
      std::fprintf(stderr, "%s: no reference rule\n", peer.routine);
      std::abort();
    }
    checks.push_back(
        {&peer, rule, ByteAtATime(peer.routine), std::strcmp(peer.routine, "CrLfPairsSse2") == 0});
  }
  return checks;
}

// The state of one input's checks: the image, its tally, and the two arenas, one for the
// contestants at the input's alignment (and the peers), one for those that start aligned.
struct Bench {
  Arena atAlignment, aligned;
  Image image;
  reference::TalliedCounts counts;  // the image's counts, shared by every rule
  Margins margins[std::size(reference::kContestants)];
  uint32_t widestAfter = 0;
  bool alignedLoaded = false;

  void Prepare(const Input& input) {
    widestAfter = 0;
    for (size_t i = 0; i < std::size(reference::kContestants); ++i) {
      const reference::Contestant& c = reference::kContestants[i];
      margins[i] = MarginsOf(c, c.alignedOnly ? 0 : input.alignment, input.length);
      if (margins[i].after > widestAfter) widestAfter = margins[i].after;
    }
    image.Build(input, widestAfter);
    counts.Tally(image.At(0), input.length + widestAfter);
    Load(input);
  }

  // Copies the image into the arena at the input's alignment; the aligned one follows when a
  // contestant needs it.
  void Load(const Input& input) {
    atAlignment.Load(image, input.alignment, input.length, widestAfter);
    alignedLoaded = false;
  }

  Arena& ArenaFor(const Input& input, uint32_t alignment) {
    if (alignment == input.alignment) return atAlignment;
    if (!alignedLoaded) {
      aligned.Load(image, 0, input.length, widestAfter);
      alignedLoaded = true;
    }
    return aligned;
  }

  bool BodiesUnchanged() {
    return atAlignment.BodyUnchanged(image) && (!alignedLoaded || aligned.BodyUnchanged(image));
  }
};

// How a pass over the routines treats a fault. Fast, the pass that every input gets: the bytes
// from the start on are compared with the image once, after every routine has run, and a wrong
// count ends the pass, for a routine's write may have made a later routine's count wrong. Careful,
// the pass an input gets only when the fast one ends so: every check right after the call, the
// bytes from the start on included, so that each routine runs on bytes just found to be the
// image's and a fault is charged to the routine that made it. The bytes left of a start, which each
// window rewrites, are checked after every call in both.
enum class Pass { kFast, kCareful };

// Runs a routine in its window and checks its count and the bytes left of its start; in a careful
// pass, also the bytes from the start on. False when a fast pass must give way to a careful one.
bool CheckCall(Pass pass, Bench& bench, Window& window, const char* name, uint32_t alignment,
               uint32_t length, uint32_t count, uint32_t expected) {
  if (count != expected) {
    if (pass == Pass::kFast) return false;
    Fail(name, alignment, length, "wrong count", count, expected);
  }
  if (!window.LeftUnchanged() || (pass == Pass::kCareful && !bench.BodiesUnchanged())) {
    Fail(name, alignment, length, "wrote memory", count, expected);
  }
  return true;
}

// Every contestant and peer once on the input, checked against its rule (invariants 1 to 3);
// the contestants' counts go to `returned`. False when a fast pass found a fault it cannot charge.
bool CheckRoutines(Pass pass, Bench& bench, const Input& input, uint32_t returned[],
                   uint32_t& pairs) {
  static const std::vector<PeerCheck> peers = PeersHere();
  for (size_t i = 0; i < std::size(reference::kContestants); ++i) {
    const reference::Contestant& c = reference::kContestants[i];
    const uint32_t alignment = c.alignedOnly ? 0 : input.alignment;
    Window window(bench.ArenaFor(input, alignment), input, bench.image, alignment, input.length,
                  bench.margins[i]);
    const uint32_t expected = c.ruleOver(bench.counts, alignment, input.length);
    returned[i] = c.count(window.start(), input.length);
    if (!CheckCall(pass, bench, window, c.name, alignment, input.length, returned[i], expected)) {
      return false;
    }
  }
  for (const PeerCheck& p : peers) {
    // CrLfPairsSse2 on all of the data: the contestants' counts are held to its count (invariant
    // 5).
    const uint32_t length = p.pairCounter ? input.length : PeerLength(p.byteAtATime, input.length);
    Window window(bench.atAlignment, input, bench.image, input.alignment, length, Margins{0, 0});
    const uint32_t expected = p.rule->ruleOver(bench.counts, length);
    const uint32_t count = p.peer->count(window.start(), length);
    if (!CheckCall(pass, bench, window, p.peer->routine, input.alignment, length, count,
                   expected)) {
      return false;
    }
    if (p.pairCounter) pairs = count;
  }
  return pass == Pass::kCareful || bench.BodiesUnchanged();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bench bench;
  const Input input = Decode(data, size);
  bench.Prepare(input);
  uint32_t returned[std::size(reference::kContestants)];  // each contestant's count
  uint32_t pairs = 0;                                     // CrLfPairsSse2's count
  if (!CheckRoutines(Pass::kFast, bench, input, returned, pairs)) {
    bench.Load(input);
    CheckRoutines(Pass::kCareful, bench, input, returned, pairs);
    // Every fault the fast pass saw, a careful pass reports; a routine whose result varies from
    // call to call might not fault twice.
    std::fprintf(stderr, "a fault on the first call over this input did not repeat\n");
    std::abort();
  }
  for (size_t i = 0; i < std::size(reference::kContestants); ++i) {
    const reference::Contestant& c = reference::kContestants[i];
    const uint32_t alignment = c.alignedOnly ? 0 : input.alignment;
    if (CountsOnlyPairsInside(c.name, bench.image, alignment, input.length) &&
        returned[i] != pairs) {
      Fail(c.name, alignment, input.length, "differs from CrLfPairsSse2 on pairs inside the data",
           returned[i], pairs);
    }
  }
  return 0;
}
