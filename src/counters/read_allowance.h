// What each contestant may read outside its data, as compile-time facts. The routines take their
// block sizes from here, the callers' buffers (the sample buffer, the built-in texts) are checked
// against these numbers with static_assert, and the test oracle and the fuzzer read them too, so
// a widened block or a trimmed margin fails to compile instead of reading past a buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace reads {

// Every ...ReadEnd(alignment, length) is the offset from start just past the last byte the routine
// may read, for a start `alignment` bytes past a multiple of 16 (0 to 15); it is never less than
// what the routine reads, and grows with the length, so its value at the largest length bounds
// every call. Every k...ReadsBefore is how many bytes just before start it may read.

// orenv_CountFileLines: whole blocks of 2048 bytes, SampleSize rounded to the nearest block, so
// up to half a block past the data; nothing before start.
constexpr uint32_t kOrenvBlockShift = 11;
constexpr uint32_t kOrenvBlockBytes = uint32_t{1} << kOrenvBlockShift;
// n / 2048 rounded to the nearest block: a remainder of half a block or more is one more block.
constexpr uint32_t OrenvBlocks(uint32_t n) {
  return (n >> kOrenvBlockShift) + ((n >> (kOrenvBlockShift - 1)) & 1);
}
constexpr size_t OrenvReadEnd(size_t, uint32_t n) {
  return size_t{OrenvBlocks(n)} * kOrenvBlockBytes;
}
constexpr size_t kOrenvReadsBefore = 0;

// getlinesQX: the byte before start; past the end, the whole 32-byte block that holds the last
// data byte (blocks counted from the first multiple of 16 at or after start), or the first block
// when the data ends inside the unaligned head. Its block step loads that block before it finds
// the end there, so these reads always happen; the byte tail then counts only the data in it.
constexpr uint32_t kQxBlockBytes = 32;
constexpr size_t QxReadEnd(size_t alignment, uint32_t length) {
  const size_t head = (16 - alignment) % 16;
  if (length <= head) return head + kQxBlockBytes;
  return head + (length - head + kQxBlockBytes - 1) / kQxBlockBytes * kQxBlockBytes;
}
constexpr size_t kQxReadsBefore = 1;

// getlines: the byte before start, and every whole 16-byte block from start whose start is not
// past the end: 16 - (length % 16) bytes past the data.
constexpr uint32_t kGetlinesBlockBytes = 16;
constexpr size_t GetlinesReadEnd(size_t, uint32_t length) {
  return (size_t{length} / kGetlinesBlockBytes + 1) * kGetlinesBlockBytes;
}
constexpr size_t kGetlinesReadsBefore = 1;

// CompteurLignes: the one byte just past the data (the word test of a CR at the last byte);
// nothing before start.
constexpr size_t CompteurReadEnd(size_t, uint32_t length) {
  return size_t{length} + 1;
}
constexpr size_t kCompteurReadsBefore = 0;

// The read ends of the CR LF counters (contestants 2 to 4), and every contestant's reads before
// start: the lists the bounds below are taken over, so a new contestant joins them here.
using ReadEnd = size_t (*)(size_t alignment, uint32_t length);
constexpr ReadEnd kCrLfReadEnds[] = {QxReadEnd, GetlinesReadEnd, CompteurReadEnd};
constexpr size_t kReadsBefore[] = {kOrenvReadsBefore, kQxReadsBefore, kGetlinesReadsBefore,
                                   kCompteurReadsBefore};

// The reads past the data repeat with the length every 32 bytes once it passes the head, so
// lengths up to 16 + 2 * 32 cover every case; a routine whose reads repeat over a longer period
// needs this bound widened.
constexpr uint32_t kLongestLengthToCheck = 16 + 2 * kQxBlockBytes;

// Whether every CR LF counter's read end covers its data at every alignment and length: a read end
// short of the data is a slip in this file, and would make the bound below wrap around.
constexpr bool ReadEndsCoverTheData() {
  for (size_t alignment = 0; alignment < 16; ++alignment) {
    for (uint32_t length = 0; length <= kLongestLengthToCheck; ++length) {
      for (const ReadEnd end : kCrLfReadEnds) {
        if (end(alignment, length) < length) return false;
      }
    }
  }
  return true;
}
static_assert(ReadEndsCoverTheData(), "a CR LF counter's read end lies before the end of its data");

// The most any CR LF counter reads past its data, over every alignment and length.
constexpr size_t MostReadPastCrLf() {
  size_t most = 0;
  for (size_t alignment = 0; alignment < 16; ++alignment) {
    for (uint32_t length = 0; length <= kLongestLengthToCheck; ++length) {
      for (const ReadEnd end : kCrLfReadEnds)
        most = std::max(most, end(alignment, length) - length);
    }
  }
  return most;
}
constexpr size_t kMostReadPastCrLf = MostReadPastCrLf();
constexpr size_t kMostReadBefore =
    *std::max_element(std::begin(kReadsBefore), std::end(kReadsBefore));

}  // namespace reads
