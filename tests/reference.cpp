// The byte-by-byte counting rules, written for obviousness rather than speed.
#include "reference.h"

#include "counters/counters.h"

namespace reference {

uint32_t RoundedBlockBytes(uint32_t n) {
  return ((n >> 11) + ((n >> 10) & 1)) * 2048;
}

uint32_t LfInRoundedBlocks(const uint8_t* start, uint32_t n) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < RoundedBlockBytes(n); ++i) count += start[i] == '\n';
  return count;
}

uint32_t CrBeforeLf(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // & rather than &&: both bytes are read on every step, which lets the loop be vectorised.
    count += (start[i] == '\n') & (start[static_cast<int64_t>(i) - 1] == '\r');
  }
  return count;
}

uint32_t CrBeforeLfWholeBlocks(const uint8_t* start, uint32_t length) {
  const uint32_t scanned = (length / 16 + 1) * 16;  // every block whose start is <= end
  return CrBeforeLf(start, scanned);
}

uint32_t CrLfStopAtZeroInHead(const uint8_t* start, uint32_t length) {
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  const uint32_t head = misalignment == 0 ? 0 : 16 - misalignment;
  uint32_t count = 0, i = 0;
  for (; i < length && i < head; ++i) {
    if (start[i] == 0) return count;
    count += (start[i] == '\r') & (start[i + 1] == '\n');
  }
  for (; i < length; ++i) count += (start[i] == '\r') & (start[i + 1] == '\n');
  return count;
}

uint32_t CrLfInside(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i + 1 < length; ++i) count += start[i] == '\r' && start[i + 1] == '\n';
  return count;
}

uint32_t LfBytes(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) count += start[i] == '\n';
  return count;
}

uint32_t WholeBlocks(const uint8_t*, uint32_t length) {
  return length / 16;
}

namespace {

size_t RoundedBlocksEnd(size_t, uint32_t length) {
  return RoundedBlockBytes(length);  // from start, whatever the length
}

// The end of the 32-byte block (blocks counted from the first multiple of 16 at or after start)
// that holds the last data byte; the first block when the data ends before it.
size_t BlockHoldingEndEnd(size_t alignment, uint32_t length) {
  const size_t head = (16 - alignment) % 16;
  if (length <= head) return head + 32;
  return head + (length - head + 31) / 32 * 32;
}

size_t WholeLastBlockEnd(size_t, uint32_t length) {
  return (length / 16 + 1) * 16;
}

size_t OneBytePastEnd(size_t, uint32_t length) {
  return size_t{length} + 1;
}

uint32_t CountSampleOf(const uint8_t* start, uint32_t length) {
  SampleSize = length;  // this contestant takes its length from the loaded sample's size
  return orenv_CountFileLines(start);
}

}  // namespace

const Contestant kContestants[4] = {
    {"orenv_CountFileLines", CountSampleOf, LfInRoundedBlocks, false, 0, RoundedBlocksEnd},
    {"getlinesQX", getlinesQX, CrBeforeLf, false, 1, BlockHoldingEndEnd},
    {"getlines", getlines, CrBeforeLfWholeBlocks, true, 1, WholeLastBlockEnd},
    {"CompteurLignes", CompteurLignes, CrLfStopAtZeroInHead, false, 0, OneBytePastEnd},
};

}  // namespace reference
