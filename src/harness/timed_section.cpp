// The timed section: the sample, then one measurement and one report line per contestant.
//
// How a measurement works, and why:
// - CPUID runs before every RDTSC: it serialises, so the counter is read only after everything
//   before it has finished, and nothing after it has started.
// - An empty loop of 2000 passes is timed first and its cost subtracted: what remains is the cost
//   of the calls alone, without the loop's decrement, test and branch, and without the cost of the
//   CPUID/RDTSC pair itself, which both intervals contain once.
// - Both loops decrement the same counter in memory (volatile), so the compiler can neither drop
//   the empty loop nor make the two loops differ in anything but the call.
// - The call goes through a function pointer to another unit, so it cannot be inlined or hoisted
//   out of the loop: each pass really calls the contestant, with the same arguments.
// - Printing, file work and priority changes lie outside the timed interval.
// - Repeats (--repeat) and the peers (--peers) reuse the same measurement unchanged.
#include "harness/timed_section.h"

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "counters/counters.h"
#include "cpu/cpu.h"
#include "harness/figures.h"
#include "harness/sample.h"
#include "peers/peers.h"
#include "platform/platform.h"

namespace {

volatile uint32_t loopCounter;

// One pass of the loop bookkeeping: load, decrement, store, test. Written without -- on the
// volatile so that it is the same single load and store in both loops.
inline bool CountDown() {
  const uint32_t left = loopCounter - 1;
  loopCounter = left;
  return left != 0;
}

template <typename Call>
Measurement MeasureCalls(Call call) {
  platform::SetHighPriority();
  const uint64_t t0 = SerialisedTimestamp();
  loopCounter = kCallsPerMeasurement;
  Serialise();
  while (CountDown()) {
  }
  const uint64_t t1 = SerialisedTimestamp();
  const uint64_t t2 = SerialisedTimestamp();
  loopCounter = kCallsPerMeasurement;
  Serialise();
  uint32_t result;
  do {
    result = call();
  } while (CountDown());
  const uint64_t t3 = SerialisedTimestamp();
  platform::SetNormalPriority();  // normal, not whatever was in force before
  return {static_cast<int64_t>(t3 - t2) - static_cast<int64_t>(t1 - t0), result};
}

}  // namespace

Measurement Measure(CountWithLength count, const uint8_t* buffer, uint32_t size) {
  return MeasureCalls([=] { return count(buffer, size); });
}

Measurement Measure(CountSample count, const uint8_t* buffer) {
  return MeasureCalls([=] { return count(buffer); });
}

Measurement MeasureContestant(const Contestant& contestant) {
  return contestant.count != nullptr ? Measure(contestant.count, SampleBuffer, SampleSize)
                                     : Measure(contestant.countSample, SampleBuffer);
}

int64_t CyclesPerCall(int64_t totalCycles) {
  constexpr int64_t d = kCallsPerMeasurement;
  int64_t quotient = totalCycles / d;  // truncated toward zero
  const int64_t remainder = totalCycles % d;
  const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  // Round to nearest; on an exact half, to the even neighbour.
  if (twice > d || (twice == d && (quotient & 1) != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}

int32_t Kilocycles(int64_t cyclesPerCall) {
  if (cyclesPerCall < 0) return 0;
  const int64_t kilo = cyclesPerCall >> 10;  // units of 1024 cycles, truncated
  return kilo > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kilo);
}

namespace {

// Measures the routine settings.repeat times, keeping each repeat's figures in the record.
template <typename MeasureOnce>
void MeasureRepeats(const TimedSectionSettings& settings, RoutineRecord& routine,
                    MeasureOnce measureOnce) {
  for (uint32_t i = 0; i < settings.repeat; ++i) {
    const Measurement m = measureOnce();
    const int64_t cycles = CyclesPerCall(m.totalCycles);
    routine.cyclesPerCall.push_back(cycles);
    routine.kilocycles.push_back(Kilocycles(cycles));
    routine.count = m.lastCount;
  }
}

// The figures line of one row: the designed "K\tkilocycles for N lines, S bytes", with K as
// "min K, median K, spread R" when repeated, and the per-byte figures appended with peers.
void PrintTimingFigures(const RoutineRecord& routine, const TimedSectionSettings& settings,
                        std::optional<double> ceilingCyclesPerByte) {
  if (settings.repeat == 1) {
    PrintDecimal(routine.kilocycles.front());
  } else {
    const RepeatStatistics s = Summarise(std::span<const int32_t>(routine.kilocycles));
    PrintText("min ");
    PrintDecimal(static_cast<int32_t>(s.minimum));
    PrintText(", median ");
    PrintText(FormatMedian(s.median).c_str());
    PrintText(", spread ");
    PrintText(FormatFixed(s.spread, 2).c_str());
  }
  PrintText("\tkilocycles for ");
  PrintDecimal(static_cast<int32_t>(routine.count));
  PrintText(" ");
  PrintText(routine.unit.c_str());
  PrintText(", ");
  PrintDecimal(static_cast<int32_t>(SampleSize));
  PrintText(" bytes");
  if (settings.peers) {
    const std::optional<double> perByte = CyclesPerByte(routine, SampleSize);
    PrintText(", ");
    PrintText(FormatFixed(perByte, 4).c_str());
    PrintText(" cycles/byte, ");
    PrintText(FormatFixed(CeilingMultiple(perByte, ceilingCyclesPerByte), 2).c_str());
    PrintText("x load ceiling");
  }
  PrintText("\r\n\n");
}

void PrintSampleError(const char* path, const char* reason) {
  PrintErrorText("linebench: sample ");
  PrintErrorText(path);
  PrintErrorText(": ");
  PrintErrorText(reason);
  PrintErrorText("\r\n");
}

// The peers' part of the section, after the contestants. The load ceiling was measured before
// the contestants; its row shows that measurement.
void RunPeers(const TimedSectionSettings& settings, RunRecord& record, size_t firstPeer,
              std::optional<double> ceilingCyclesPerByte) {
  const VectorExtensions extensions = ReadVectorExtensions();
  PrintText("Peers, on the same sample:\r\n\n");
  for (size_t i = 0; i < kPeerCount; ++i) {
    const Peer& peer = kPeers[i];
    RoutineRecord& routine = record.routines[firstPeer + i];
    PrintText(peer.timingLabel);
    PrintText("\r\n");
    if (!PeerRunsHere(peer, extensions)) {
      routine.skipped =
          std::string("this processor or system does not enable ") + PeerNeedsName(peer.needs);
      PrintText("not run: ");
      PrintText(routine.skipped.c_str());
      PrintText("\r\n\n");
      continue;
    }
    if (!peer.loadCeiling) {
      MeasureRepeats(settings, routine,
                     [&] { return Measure(peer.count, SampleBuffer, SampleSize); });
    }
    PrintTimingFigures(routine, settings, ceilingCyclesPerByte);
  }
}

}  // namespace

int RunTimedSection(const SampleChoice& choice, const TimedSectionSettings& settings,
                    RunRecord& record) {
  record.samplePath = choice.path;
  record.repeat = settings.repeat;
  if (!AllocateSampleBuffer()) {
    record.sampleError = "no memory for the sample buffer";
    PrintErrorText("linebench: no memory for the sample buffer\r\n");
    return 1;
  }
  const char* name = choice.path;
  const platform::LoadResult loaded = LoadSample(choice.path);
  if (loaded.status == platform::LoadStatus::kNotFound && !choice.named) {
    PrintText("Sample ");
    PrintText(choice.path);
    PrintText(" not found: timing the built-in sample instead.\r\n");
    LoadBuiltinSample();
    name = "the built-in sample";
    record.builtinSample = true;
  } else if (loaded.status != platform::LoadStatus::kOk) {
    char scratch[kDescribeScratchSize];
    record.sampleError = DescribeLoadFailure(loaded, scratch);
    PrintSampleError(choice.path, record.sampleError.c_str());
    return 1;
  }
  record.sampleSize = SampleSize;

  PrintText("Counting lines of ");
  PrintText(name);
  PrintText(":\r\n\n");

  // With peers, every row is quoted against the load ceiling, so the ceiling is measured first.
  const size_t firstPeer = kContestantCount;
  std::optional<double> ceilingCyclesPerByte;
  if (settings.peers) {
    for (size_t i = 0; i < kPeerCount; ++i) {
      if (!kPeers[i].loadCeiling) continue;
      MeasureRepeats(settings, record.routines[firstPeer + i],
                     [&] { return Measure(kPeers[i].count, SampleBuffer, SampleSize); });
      ceilingCyclesPerByte = CyclesPerByte(record.routines[firstPeer + i], SampleSize);
    }
  }

  for (size_t i = 0; i < kContestantCount; ++i) {
    PrintText(kContestants[i].timingLabel);  // shown while its measurement runs
    PrintText("\r\n");
    MeasureRepeats(settings, record.routines[i],
                   [&] { return MeasureContestant(kContestants[i]); });
    PrintTimingFigures(record.routines[i], settings, ceilingCyclesPerByte);
  }
  if (settings.peers) RunPeers(settings, record, firstPeer, ceilingCyclesPerByte);
  return 0;
}
