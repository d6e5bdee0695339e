// Every call timed on its own: the designed loop with a counter read after each call, and the loop
// over unseen texts.
#include "measure/call_timing.h"

#include <algorithm>
#include <vector>

#include "cpu/cpu.h"
#include "platform/platform.h"
#include "stats/learning_curve.h"

namespace {

// The median of values (not empty), which it reorders.
int64_t MedianOf(std::vector<int64_t>& values) {
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  return values[middle];
}

// The loop of the calls: call() `calls` times with the ticks between successive counter reads in
// ticks[i], and the same loop without the call, so that both hold the same reads and stores. The
// compiler cannot merge the call into the loop: it goes through a pointer to another unit.
template <typename Call>
TimedCalls TimeEachCall(Call call, uint32_t calls) {
  const bool lfence = LfenceSerialises();
  std::vector<int64_t> ticks(calls), empty(calls);
  platform::SetHighPriority();
  const int32_t processorBefore = platform::CurrentProcessor();
  const uint64_t t0 = SerialisedTimestamp();
  uint64_t last = OrderedTimestamp(lfence);
  for (uint32_t i = 0; i < calls; ++i) {
    const uint64_t now = OrderedTimestamp(lfence);
    empty[i] = static_cast<int64_t>(now - last);
    last = now;
  }
  const uint64_t t1 = SerialisedTimestamp();
  const uint64_t t2 = SerialisedTimestamp();
  last = OrderedTimestamp(lfence);
  uint32_t result = 0;
  for (uint32_t i = 0; i < calls; ++i) {
    result = call();
    const uint64_t now = OrderedTimestamp(lfence);
    ticks[i] = static_cast<int64_t>(now - last);
    last = now;
  }
  const uint64_t t3 = SerialisedTimestamp();
  const int32_t processorAfter = platform::CurrentProcessor();
  platform::SetNormalPriority();
  const int64_t emptyPass = MedianOf(empty);
  for (int64_t& t : ticks) t -= emptyPass;
  TimedCalls timed;
  timed.total = {static_cast<int64_t>(t3 - t2) - static_cast<int64_t>(t1 - t0), result,
                 processorBefore != processorAfter};
  timed.learning = ReduceLearningCurve(ticks);
  return timed;
}

}  // namespace

TimedCalls MeasureEachCall(const RoundRoutine& r, const uint8_t* buffer, uint32_t size,
                           uint32_t calls) {
  if (r.count != nullptr) {
    const CountWithLength count = r.count;
    return TimeEachCall([=] { return count(buffer, size); }, calls);
  }
  const CountSample count = r.countSample;
  return TimeEachCall([=] { return count(buffer); }, calls);
}

namespace {

// The unseen loop: next() gives each call's text, untimed, and each call is timed on its own
// between two ordered reads, less one empty pair's ticks.
template <typename Next>
TimedCalls TimeUnseenCalls(const RoundRoutine& r, uint32_t size, uint32_t calls,
                           std::optional<uint32_t> expected, Next next) {
  const bool lfence = LfenceSerialises();
  std::vector<int64_t> ticks(calls), empty(calls);
  platform::SetHighPriority();
  const int32_t processorBefore = platform::CurrentProcessor();
  // The cost of the pair of reads around a call, to take off each call.
  for (uint32_t i = 0; i < calls; ++i) {
    const uint64_t before = OrderedTimestamp(lfence);
    empty[i] = static_cast<int64_t>(OrderedTimestamp(lfence) - before);
  }
  const int64_t pair = MedianOf(empty);
  TimedCalls timed;
  uint32_t result = 0;
  int64_t total = 0;
  for (uint32_t i = 0; i < calls; ++i) {
    const uint8_t* const text = next();  // untimed: the text this call has not counted before
    const uint64_t before = OrderedTimestamp(lfence);
    result = r.count != nullptr ? r.count(text, size) : r.countSample(text);
    const uint64_t after = OrderedTimestamp(lfence);
    ticks[i] = static_cast<int64_t>(after - before) - pair;
    total += ticks[i];
    if (expected && result != *expected) ++timed.wrongCounts;
  }
  const int32_t processorAfter = platform::CurrentProcessor();
  platform::SetNormalPriority();
  timed.total = {total, result, processorBefore != processorAfter};
  timed.learning = ReduceLearningCurve(ticks);
  return timed;
}

}  // namespace

TimedCalls MeasureEachCallUnseen(const RoundRoutine& r, UnseenTexts& texts, uint8_t* buffer,
                                 uint32_t calls, std::optional<uint32_t> expected) {
  const TimedCalls timed = TimeUnseenCalls(r, texts.Size(), calls, expected, [&] {
    texts.Next(buffer);
    return buffer;
  });
  texts.Restore(buffer);
  return timed;
}

TimedCalls MeasureEachCallInRing(const RoundRoutine& r, UnseenRing& ring, uint32_t calls,
                                 std::optional<uint32_t> expected) {
  return TimeUnseenCalls(r, ring.Size(), calls, expected, [&] { return ring.Next(); });
}
