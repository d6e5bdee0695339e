// The timed section: loads the sample and measures each contestant with the time-stamp counter,
// once each, in list order. The measurement itself is shared with the rounds of measure/.
#pragma once

#include <cstdint>
#include <optional>

#include "harness/contestants.h"
#include "record/run_record.h"

constexpr uint32_t kCallsPerMeasurement = 2000;

struct Measurement {
  int64_t totalCycles;  // the calls, less the empty loop's cost; may be negative in noise
  uint32_t lastCount;   // what the last call returned
  // The thread ran on another processor after the measurement than before it, so the interval may
  // span two processors' counters and a move.
  bool migrated = false;
};

// `calls` calls (at least 1; the design's 2000 by default) of count on (buffer, size), or of a
// routine that counts SampleSize bytes, at high priority, timed as the comment at the top of
// timed_section.cpp explains.
Measurement Measure(CountWithLength count, const uint8_t* buffer, uint32_t size,
                    uint32_t calls = kCallsPerMeasurement);
Measurement Measure(CountSample count, const uint8_t* buffer,
                    uint32_t calls = kCallsPerMeasurement);
Measurement MeasureContestant(const Contestant& contestant);

// Total cycles of the calls divided by their number (at least 1; 2000 as designed), rounded to
// nearest with ties to even, as the x87 unit stores a quotient under its default rounding.
int64_t CyclesPerCall(int64_t totalCycles, uint32_t calls = kCallsPerMeasurement);

// The report's unit: cycles per call in units of 1024 cycles, truncated. A negative cost (noise
// larger than a near-empty call) reports 0, and a cost too large for the report saturates.
int32_t Kilocycles(int64_t cyclesPerCall);

// Keeps one measurement of `calls` calls in routine's record: its cycles per call and kilocycles,
// whether it migrated, and the count of its last call. The one place a measurement enters a record.
void AddMeasurement(RoutineRecord& routine, const Measurement& m, uint32_t calls);

// Where the sample comes from: a named file, standard input ("-"), or the default path with the
// built-in sample in its place when that file does not exist; and how large it may be.
struct SampleChoice {
  const char* path;
  bool named;  // given on the command line: a missing file is an error, not a fallback
  // The designed buffer's kSampleCapacity for the run without options, kLargestSample with any.
  uint32_t largest;
  // --size BYTES: time only the sample's first BYTES cut to whole lines; 0 for the whole sample.
  uint32_t cutTo = 0;
};

// The size the chosen sample will have, told before it is loaded: the file's size, or the built-in
// sample's when the default file is missing. None when the file's size cannot be asked, and for
// standard input, which tells it only once read; the loader then says why.
std::optional<uint64_t> SampleSizeBeforeLoading(const SampleChoice& choice);
// The chosen sample's hash and line ends, read before it is loaded in the same way; none when the
// file cannot be read here, is standard input or is larger than the choice's largest.
std::optional<SampleFacts> SampleFactsBeforeLoading(const SampleChoice& choice);

// Allocates the designed SampleBuffer for a measuring section that makes its own texts (the
// sweep) and notes the designed call count in record. On failure it says so on standard error,
// record.sampleError says why, and it returns false.
bool AllocateTimedSampleBuffer(RunRecord& record);

// Loads the sample into a SampleBuffer sized for it (harness/sample.h), sets SampleSize and
// prints the section's opening lines,
// filling in the sample facts of record. Returns the exit code: 0, or 1 when the sample cannot be
// used, in which case record.sampleError says why and nothing may be timed.
int LoadTimedSample(const SampleChoice& choice, RunRecord& record);
// The same without the opening lines, for a section that times nothing.
int LoadChosenSample(const SampleChoice& choice, RunRecord& record);

// The designed section after the sample is loaded: for each contestant in list order, its label,
// one measurement and its line, kept in record.contestants.
void RunTimedSection(RunRecord& record);
