// The counting rules of the four contestants, byte by byte: the one oracle for the tests and the
// fuzzer. Each reads exactly the bytes its contestant may read, and no more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reference {

// orenv_CountFileLines: LF bytes in the first blocks * 2048 bytes, blocks = n / 2048 rounded to
// the nearest whole block; bytes past the data count.
uint32_t LfInRoundedBlocks(const uint8_t* start, uint32_t n);
// How many bytes that rule reads from start.
uint32_t RoundedBlockBytes(uint32_t n);

// getlinesQX: LF in the data whose preceding byte (for the first, the byte before start) is CR.
uint32_t CrBeforeLf(const uint8_t* start, uint32_t length);

// getlines: the same test over every whole 16-byte block at start + 16k <= end, bytes past the
// data included.
uint32_t CrBeforeLfWholeBlocks(const uint8_t* start, uint32_t length);

// CompteurLignes: CR followed by LF (for the last byte, the byte past the data), stopping at a zero
// byte among the bytes before the first multiple of 16.
uint32_t CrLfStopAtZeroInHead(const uint8_t* start, uint32_t length);

// The peers' rules, all inside [start, start + length):
// ByteLoopCrLf: CR at q and LF at q + 1, both inside the data.
uint32_t CrLfInside(const uint8_t* start, uint32_t length);
// MemchrLf, StdCountLf, Avx2Lf, Avx512BwLf: LF bytes.
uint32_t LfBytes(const uint8_t* start, uint32_t length);
// LoadCeilingSse2: the number of whole 16-byte blocks, whatever the bytes.
uint32_t WholeBlocks(const uint8_t* start, uint32_t length);

// The four contestants, each with its counting rule and the reads its contract allows besides its
// data: the one oracle table that the unit suite and the fuzzer both check the counters against.
struct Contestant {
  const char* name;
  uint32_t (*count)(const uint8_t* start, uint32_t length);  // orenv: length becomes SampleSize
  uint32_t (*rule)(const uint8_t* start, uint32_t length);
  bool alignedOnly;    // start must be a multiple of 16
  size_t readsBefore;  // bytes just before start it may read
  // Where its allowed reads end, as an offset from start, for a start `alignment` bytes past a
  // multiple of 16; may be less than length when it reads less than its data. Both allowances
  // are the counters' read facts (counters/read_allowance.h).
  size_t (*readsEnd)(size_t alignment, uint32_t length);
};

extern const Contestant kContestants[4];

}  // namespace reference
