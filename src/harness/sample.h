// The sample buffer that every contestant is timed on: allocation, loading a file or standard
// input into it, and the built-in sample used when the default file is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "counters/read_allowance.h"
#include "platform/platform.h"
#include "record/run_record.h"

// The designed buffer's capacity: the run without options takes samples of up to this many bytes.
constexpr uint32_t kSampleCapacity = 1000000;
// With any option a sample may be larger, up to kLargestSample (record/run_record.h).
// Readable bytes kept before the start and after the capacity, for the contestants' stated reads
// outside their data, checked here against the counters' read facts. The CR LF counters get their
// most at any alignment, though the sample's start is aligned; orenv_CountFileLines, whose reads
// grow with the sample's size, must end inside it for a full buffer.
constexpr uint32_t kSampleLeadMargin = 64;
constexpr uint32_t kSampleTailMargin = 64;
static_assert(kSampleLeadMargin >= reads::kMostReadBefore, "the lead margin misses a read");
static_assert(kSampleTailMargin >= reads::kMostReadPastCrLf, "the tail margin misses a read");
static_assert(reads::OrenvReadEnd(0, kSampleCapacity) <= kSampleCapacity + kSampleTailMargin,
              "orenv_CountFileLines's last block ends past the tail margin");

// The capacity of the buffer for a sample of size bytes: the designed one for a sample that fits
// it, so that every sample up to 1000000 bytes is timed in the same buffer with or without
// options; past it the size, raised so that orenv_CountFileLines's last block (the size rounded
// to the nearest 2048 bytes, up to 1024 past it) ends inside the tail margin, then to a multiple
// of 16.
constexpr uint32_t SampleCapacityFor(uint32_t size) {
  if (size <= kSampleCapacity) return kSampleCapacity;
  const size_t orenvEnd = reads::OrenvReadEnd(0, size);
  const size_t covered = orenvEnd > size + kSampleTailMargin ? orenvEnd - kSampleTailMargin : size;
  return static_cast<uint32_t>((covered + 15) / 16 * 16);
}
static_assert(reads::OrenvReadEnd(0, kLargestSample) <=
                  size_t{SampleCapacityFor(kLargestSample)} + kSampleTailMargin,
              "orenv_CountFileLines's last block ends past a sized buffer's tail margin");

// The sample's first byte: a multiple of 16, with the margins readable around the capacity and
// every byte past the loaded sample zero. Null until AllocateSampleBuffer succeeds.
extern uint8_t* SampleBuffer;
extern uint32_t SampleBufferCapacity;

// Allocates SampleBuffer with capacity bytes between the margins (a new one each time).
bool AllocateSampleBuffer(uint32_t capacity = kSampleCapacity);

// The sample's offset in its page may be any multiple of 16 below 4096: the buffer holds a page
// more than it needs, and its designed start (the one every run without a placement keeps) lies
// first in it.
constexpr uint32_t kSamplePage = 4096;
constexpr uint32_t kSampleAlignment = 16;
// Moves the loaded sample, and SampleBuffer with it, so that its start lies pageOffset bytes into a
// page (pageOffset is rounded down to a multiple of 16 and taken modulo the page), at or after the
// designed start and less than a page past it; every byte before the sample in the buffer and past
// it stays zero. Returns the offset now in force.
uint32_t PlaceSample(uint32_t pageOffset);

// Loads the file at path, or standard input for "-" (read to its end), into a SampleBuffer of
// SampleCapacityFor its size, and sets SampleSize; on failure SampleSize stays 0. A file larger
// than largest is refused from its size, before anything is allocated; standard input is read no
// further than one chunk past largest. A SampleBuffer already large enough is cleared and reused.
platform::LoadResult LoadSample(const char* path, uint32_t largest = kSampleCapacity);

// One clear reason for a failed load of the sample at path whose largest size was largest, for
// the line that names it: for a sample past the designed buffer, its size and the option that
// times it.
std::string DescribeLoadFailure(const platform::LoadResult& result, const char* path,
                                uint32_t largest);

// Fills out (capacity bytes) with the built-in sample and returns its size: a deterministic CR LF
// text shaped like an include file, kBuiltinSampleSize bytes.
constexpr uint32_t kBuiltinSampleSize = 999000;
uint32_t GenerateBuiltinSample(uint8_t* out, uint32_t capacity);

// Generates the built-in sample into SampleBuffer and sets SampleSize.
void LoadBuiltinSample();

// --size BYTES: the size of the sample's first bytes cut to whole lines, the end of its last
// CR LF at or before `bytes` (a cut between a CR and its LF goes back to the line end before);
// none when no CR LF ends within them. `bytes` above size is taken as size.
std::optional<uint32_t> WholeLinesSize(const uint8_t* text, uint32_t size, uint32_t bytes);

// Cuts the loaded sample to its first `bytes` cut to whole lines, zeroing every byte past the new
// end; returns why it cannot (more bytes than the sample holds, no line end within them) with
// the sample left as it was, or empty.
std::string CutSample(uint32_t bytes);

// The hash and line ends of the size bytes at text (any alignment, nothing read outside them).
SampleFacts ReadSampleFacts(const uint8_t* text, uint32_t size);

// The note for a sample that holds LF bytes but no CR LF pair (ordinary Linux text), on which the
// CR LF counters find nothing; empty for any other sample.
std::string SampleNote(const SampleFacts& facts);
