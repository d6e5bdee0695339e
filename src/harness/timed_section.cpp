// The timed section: the sample, then one measurement and one report line per contestant.
//
// How a measurement works, and why:
// - CPUID runs before every RDTSC: it serialises, so the counter is read only after everything
//   before it has finished, and nothing after it has started.
// - An empty loop of as many passes as calls is timed first and its cost subtracted: what remains
//   is the cost of the calls alone, without the loop's decrement, test and branch, and without
//   the cost of the CPUID/RDTSC pair itself, which both intervals contain once.
// - Both loops decrement the same counter in memory (volatile), so the compiler can neither drop
//   the empty loop nor make the two loops differ in anything but the call.
// - The call goes through a function pointer to another unit, so it cannot be inlined or hoisted
//   out of the loop: each pass really calls the contestant, with the same arguments.
// - Printing, file work and priority changes lie outside the timed interval, and so does the check
//   of the processor number before and after, which tells a measurement that migrated.
// - The rounds of measure/ (--repeat, --peers) reuse the same measurement unchanged.
#include "harness/timed_section.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console.h"
#include "counters/counters.h"
#include "cpu/cpu.h"
#include "harness/sample.h"
#include "platform/files.h"
#include "platform/interrupts.h"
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
Measurement MeasureCalls(Call call, uint32_t calls) {
  platform::SetHighPriority();
  const int32_t processorBefore = platform::CurrentProcessor();
  const uint64_t t0 = SerialisedTimestamp();
  loopCounter = calls;
  Serialise();
  while (CountDown()) {
  }
  const uint64_t t1 = SerialisedTimestamp();
  const uint64_t t2 = SerialisedTimestamp();
  loopCounter = calls;
  Serialise();
  uint32_t result;
  do {
    result = call();
  } while (CountDown());
  const uint64_t t3 = SerialisedTimestamp();
  const int32_t processorAfter = platform::CurrentProcessor();
  platform::SetNormalPriority();  // normal, not whatever was in force before
  return {static_cast<int64_t>(t3 - t2) - static_cast<int64_t>(t1 - t0), result,
          processorBefore != processorAfter};
}

}  // namespace

Measurement Measure(CountWithLength count, const uint8_t* buffer, uint32_t size, uint32_t calls) {
  return MeasureCalls([=] { return count(buffer, size); }, calls);
}

Measurement Measure(CountSample count, const uint8_t* buffer, uint32_t calls) {
  return MeasureCalls([=] { return count(buffer); }, calls);
}

Measurement MeasureContestant(const Contestant& contestant) {
  return contestant.count != nullptr ? Measure(contestant.count, SampleBuffer, SampleSize)
                                     : Measure(contestant.countSample, SampleBuffer);
}

int64_t CyclesPerCall(int64_t totalCycles, uint32_t calls) {
  const int64_t d = calls;
  int64_t quotient = totalCycles / d;  // truncated toward zero
  const int64_t remainder = totalCycles % d;
  const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  // Round to nearest; on an exact half, to the even neighbour.
  if (twice > d || (twice == d && (quotient & 1) != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}

int32_t Kilocycles(int64_t cyclesPerCall) {
  if (cyclesPerCall < 0) return 0;
  static_assert(kTicksPerKilocycle == 1 << 10, "the shift below is the record's unit");
  const int64_t kilo = cyclesPerCall >> 10;  // units of 1024 cycles, truncated
  return kilo > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kilo);
}

namespace {

void PrintSampleError(const char* path, const char* reason) {
  PrintErrorText("linebench: sample ");
  PrintErrorText(path);
  PrintErrorText(": ");
  PrintErrorText(reason);
  PrintErrorText("\r\n");
}

}  // namespace

bool AllocateTimedSampleBuffer(RunRecord& record) {
  record.callsPerMeasurement = kCallsPerMeasurement;
  if (AllocateSampleBuffer()) return true;
  record.sampleError = "no memory for the sample buffer";
  PrintErrorText("linebench: no memory for the sample buffer\r\n");
  return false;
}

namespace {

// Times the built-in sample in place of the default file, which does not exist.
bool LoadBuiltinInstead(const SampleChoice& choice, RunRecord& record) {
  if (!AllocateTimedSampleBuffer(record)) return false;
  PrintText("Sample ");
  PrintText(choice.path);
  PrintText(" not found: timing the built-in sample instead.\r\n");
  LoadBuiltinSample();
  record.builtinSample = true;
  return true;
}

}  // namespace

int LoadChosenSample(const SampleChoice& choice, RunRecord& record) {
  record.samplePath = choice.path;
  record.callsPerMeasurement = kCallsPerMeasurement;
  const bool fromStdin = std::strcmp(choice.path, kStandardInputSample) == 0;
  const platform::LoadResult loaded = LoadSample(choice.path, choice.largest);
  if (loaded.status == platform::LoadStatus::kNotFound && !choice.named && !fromStdin) {
    if (!LoadBuiltinInstead(choice, record)) return 1;
  } else if (loaded.status != platform::LoadStatus::kOk) {
    record.sampleError = DescribeLoadFailure(loaded, choice.path, choice.largest);
    PrintSampleError(choice.path, record.sampleError.c_str());
    return 1;
  }
  if (choice.cutTo != 0) {
    record.sampleError = CutSample(choice.cutTo);
    if (!record.sampleError.empty()) {
      PrintSampleError(choice.path, record.sampleError.c_str());
      return 1;
    }
    record.cutTo = choice.cutTo;
  }
  record.sampleSize = SampleSize;
  record.sampleFacts = ReadSampleFacts(SampleBuffer, SampleSize);
  record.sampleNote = SampleNote(*record.sampleFacts);
  // On standard error, so that the designed report stays as it is.
  if (!record.sampleNote.empty()) {
    PrintErrorText(("linebench: note: " + record.sampleNote + "\r\n").c_str());
  }
  return 0;
}

int LoadTimedSample(const SampleChoice& choice, RunRecord& record) {
  if (const int status = LoadChosenSample(choice, record); status != 0) return status;
  const char* name = record.builtinSample                                  ? "the built-in sample"
                     : std::strcmp(choice.path, kStandardInputSample) == 0 ? "standard input"
                                                                           : choice.path;
  PrintText("Counting lines of ");
  PrintText(name);
  PrintText(":\r\n\n");
  return 0;
}

void AddMeasurement(RoutineRecord& routine, const Measurement& m, uint32_t calls) {
  const int64_t cycles = CyclesPerCall(m.totalCycles, calls);
  routine.callsPerMeasurement = calls;
  routine.cyclesPerCall.push_back(cycles);
  routine.kilocycles.push_back(Kilocycles(cycles));
  routine.migrated.push_back(m.migrated);
  routine.count = m.lastCount;
}

void RunTimedSection(RunRecord& record) {
  for (size_t i = 0; i < kContestantCount; ++i) {
    platform::EndIfInterrupted();            // an interrupt ends the run between measurements
    PrintText(kContestants[i].timingLabel);  // shown while its measurement runs
    PrintText("\r\n");
    const Measurement m = MeasureContestant(kContestants[i]);
    AddMeasurement(record.contestants[i], m, kCallsPerMeasurement);
    PrintDecimal(record.contestants[i].kilocycles.back());
    PrintText("\tkilocycles for ");
    PrintDecimal(static_cast<int32_t>(m.lastCount));
    PrintText(" lines, ");
    PrintDecimal(static_cast<int32_t>(SampleSize));
    PrintText(" bytes\r\n\n");
  }
}

std::optional<uint64_t> SampleSizeBeforeLoading(const SampleChoice& choice) {
  if (std::strcmp(choice.path, kStandardInputSample) == 0) return std::nullopt;
  std::error_code error;
  const bool exists = std::filesystem::exists(choice.path, error);
  if (error || (!exists && choice.named)) return std::nullopt;
  if (!exists) return kBuiltinSampleSize;
  const uint64_t size = std::filesystem::file_size(choice.path, error);
  if (error) return std::nullopt;
  return size;
}

std::optional<SampleFacts> SampleFactsBeforeLoading(const SampleChoice& choice) {
  if (std::strcmp(choice.path, kStandardInputSample) == 0) return std::nullopt;
  std::error_code error;
  const bool exists = std::filesystem::exists(choice.path, error);
  if (error || (!exists && choice.named)) return std::nullopt;
  std::string bytes, reason;
  if (!exists) {
    bytes.resize(kSampleCapacity);
    bytes.resize(GenerateBuiltinSample(reinterpret_cast<uint8_t*>(bytes.data()), kSampleCapacity));
  } else if (!ReadTextFile(choice.path, bytes, reason) || bytes.size() > choice.largest) {
    return std::nullopt;
  }
  return ReadSampleFacts(reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint32_t>(bytes.size()));
}
