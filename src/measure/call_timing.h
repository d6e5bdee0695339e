// Measurements with every call timed on its own, for the rounds: the same calls as the designed
// measurement, with an ordered read of the time-stamp counter between calls, so that a
// measurement also says how its cost fell as the processor learned the text; or with every call
// on a text it has not counted before.
#pragma once

#include <cstdint>
#include <optional>

#include "harness/timed_section.h"
#include "measure/rounds.h"
#include "measure/unseen_texts.h"
#include "record/run_record.h"

struct TimedCalls {
  Measurement total;         // as Measure gives it: the calls' ticks less the empty loop's
  LearningCurve learning;    // the spans of the calls, each call less one empty pass
  uint32_t wrongCounts = 0;  // unseen only: calls whose count was not the expected one
};

// `calls` calls (at least 1) of r on (buffer, size) at high priority, as Measure makes them, and
// each timed: the loop reads the counter after every call (LFENCE, RDTSC where LFENCE serialises,
// else CPUID), and the empty loop that is subtracted reads it as often, so the total is the
// designed figure plus nothing but noise. The whole loop is timed between CPUID reads as Measure
// times it.
TimedCalls MeasureEachCall(const RoundRoutine& r, const uint8_t* buffer, uint32_t size,
                           uint32_t calls);

// `calls` calls of r, each on the next text of texts written over buffer (texts.Size() bytes, the
// buffer's size; r.countSample needs SampleSize to be that size): the writing is untimed, each
// call timed on its own between two ordered reads, less one empty pair's ticks. The total is the
// sum of the calls. A count other than expected (when there is one) is counted in wrongCounts.
// Leaves buffer holding the text itself.
TimedCalls MeasureEachCallUnseen(const RoundRoutine& r, UnseenTexts& texts, uint8_t* buffer,
                                 uint32_t calls, std::optional<uint32_t> expected);

// `calls` calls of r, each on ring's next text (ring.Size() bytes; r.countSample needs SampleSize
// to be that size), timed as MeasureEachCallUnseen times them.
TimedCalls MeasureEachCallInRing(const RoundRoutine& r, UnseenRing& ring, uint32_t calls,
                                 std::optional<uint32_t> expected);
