// The contestants timed on text files of any size as the sweep times its texts (bench/model.sh).
//
// A benchmark harness, not part of the program: times the contestants on text files of any size
// the way the sweep times its own texts (the same buffer and margins, SampleSize set to the text,
// the designed 2000 calls up to the sample's capacity and the time budget's calls past it, or
// with --unseen every call on the next text of a ring of new line orders, UnseenRing, in an arena
// as large as the sweep's on this machine), so that the sweep's cost model can be checked on real
// files past the sample buffer's 1000000 bytes. bench/model.sh runs it. --reach sets the
// ring's reach in blocks with a line end (kPredictorReach by default), to measure what it needs.
//
//   linebench_real_files [--unseen] [--reach BLOCKS] [--rounds N] FILE...
//   linebench_real_files --sweep SWEEP.json [--unseen] [--rounds N] FILE...
//
// Prints one JSON object per line: file, bytes, routine, the rounds' ticks per call, their median
// and their least (one of which the sweep fits, by regime: fitsTake), the ring's variants, and the
// file's counts as the fits take them (the bytes the routine examines; the surprises of a second
// reading, or in new line orders with --unseen, as --predict counts them) with the surprise model
// that counted them.
//
// With --sweep, the sweep itself runs in this process (N rounds, 5 by default) and saves into
// SWEEP.json the run as --sweep --json saves it, and the files are measured (learned, and with
// --unseen unseen as well) before each of its rounds: the files and the sweep's texts alternate
// round by round, so that the shared machine's pace, which moves by 1.5x to 4x within minutes
// here, falls on both alike, and predicted/measured is the model's own error, not the minute's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "export/json_writer.h"
#include "harness/sample.h"
#include "measure/call_timing.h"
#include "measure/rounds.h"
#include "measure/sweep.h"
#include "measure/sweep_texts.h"
#include "measure/unseen_texts.h"
#include "platform/files.h"
#include "stats/statistics.h"

namespace {

constexpr uint32_t kUnseenCalls = 200;  // as the sweep's unseen measurements

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The calls of one measurement: the designed ones in the sample's capacity, else the time
// budget's from one call, as the sweep chooses them.
uint32_t CallsFor(const RoundRoutine& r, const uint8_t* text, uint32_t size) {
  if (size <= kSampleCapacity) return r.calls;
  const auto start = std::chrono::steady_clock::now();
  MeasureRoutine(r, text, size, 1);
  return CallsWithinBudget(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// One file's measurements, learned (reach 0) or unseen.
struct FileText {
  std::string path;
  std::vector<uint8_t> bytes;
  uint32_t reach = 0;                       // the unseen ring's reach; 0 for learned
  uint32_t variants = 1;                    // the unseen ring's
  std::vector<std::vector<int64_t>> ticks;  // per routine, per round
  std::vector<uint32_t> calls;              // per routine; 0 until chosen
  TextCounts counts = {};                   // as --predict counts it, learned or unseen
};

void MeasureFile(const RunRecord& record, const std::vector<RecordRoutine>& routines,
                 FileText& file, const SweepBuffer& buffer, uint32_t round) {
  const uint32_t reach = file.reach;
  const uint32_t size = static_cast<uint32_t>(file.bytes.size());
  std::memcpy(buffer.start, file.bytes.data(), size);
  SampleSize = size;
  const uint32_t n = static_cast<uint32_t>(routines.size());
  std::vector<std::optional<uint32_t>> expected(n);
  for (uint32_t r = 0; r < n; ++r) {
    if (file.calls[r] == 0) file.calls[r] = CallsFor(routines[r].call, buffer.start, size);
    if (reach != 0) expected[r] = UnseenExpectedCount(record, routines[r], buffer.start, size);
  }
  std::optional<UnseenRing> ring;
  if (reach != 0) {
    ring.emplace(buffer.start, size, file.counts.blocks, kUnseenCalls, buffer.start,
                 buffer.capacity, 0x5EED0000u + round, reach);
    file.variants = ring->Variants();
  }
  for (const uint32_t r : RoundOrder(round, n)) {
    const RoundRoutine& call = routines[r].call;
    int64_t total = 0;
    uint32_t calls = file.calls[r];
    if (ring) {
      calls = std::min(calls, kUnseenCalls);
      total = MeasureEachCallInRing(call, *ring, calls, expected[r]).total.totalCycles;
    } else {
      total = MeasureRoutine(call, buffer.start, size, calls).totalCycles;
    }
    file.ticks[r].push_back(CyclesPerCall(total, calls));
  }
  std::memset(buffer.start, 0, size);
}

void PrintFile(const FileText& f, const std::vector<RecordRoutine>& routines) {
  for (size_t r = 0; r < routines.size(); ++r) {
    std::string ticks;
    for (const int64_t t : f.ticks[r]) ticks += (ticks.empty() ? "" : ",") + std::to_string(t);
    std::printf(
        "{\"file\": \"%s\", \"bytes\": %zu, \"routine\": \"%s\", \"unseen\": %s, "
        "\"cyclesPerCall\": [%s], \"medianCycles\": %.1f, \"leastCycles\": %lld, "
        "\"variants\": %u, \"counts\": {\"bytes\": %llu, \"lineEnds\": %u, \"blocks\": %u, "
        "\"surprises\": %u}, \"surpriseModel\": \"%s\"}\n",
        f.path.c_str(), f.bytes.size(), routines[r].call.name, f.reach != 0 ? "true" : "false",
        ticks.c_str(), Summarise(std::span<const int64_t>(f.ticks[r])).median,
        static_cast<long long>(*std::min_element(f.ticks[r].begin(), f.ticks[r].end())), f.variants,
        static_cast<unsigned long long>(BytesExamined(routines[r].call.count != nullptr,
                                                      static_cast<uint32_t>(f.bytes.size()))),
        f.counts.lineEnds, f.counts.blocks,
        f.reach != 0 ? f.counts.surprises : f.counts.learnedSurprises, kSurpriseModel);
  }
}

// The sweep in this process, the files measured before each of its rounds (in their own buffer,
// SampleSize put back for the sweep), then the run saved as --json saves it. On failure, reason
// says why.
bool SweepWithFiles(RunRecord& record, std::vector<FileText>& files, const SweepBuffer& buffer,
                    uint32_t rounds, bool unseen, const char* path, std::string& reason) {
  StartSweep(record);
  record.repeat = std::max(rounds, kSweepMinRounds);
  record.sweep->unseen = unseen;
  const SweepBuffer own = AllocateSweepBuffer(SweepBufferText(*record.sweep));
  if (own.start == nullptr) {
    reason = "no memory for the sweep's buffer";
    return false;
  }
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  uint32_t round = 0;
  const auto measureFiles = [&] {
    const uint32_t saved = SampleSize;
    for (FileText& f : files) MeasureFile(record, routines, f, buffer, round);
    SampleSize = saved;
    ++round;
  };
  // The observer hears of every measurement before it starts: one round is measurements / rounds
  // of them, so the first of each is where a round of the sweep begins.
  RunSweep(record, own, [&](uint32_t measurement, uint32_t measurements, const char*) {
    if ((measurement - 1) % (measurements / record.repeat) == 0) measureFiles();
  });
  return WriteFile(path, RunRecordJson(record), reason);
}

}  // namespace

int main(int argc, char** argv) {
  bool unseen = false;
  const char* sweepPath = nullptr;
  uint32_t rounds = 0, reach = kPredictorReach;  // rounds: 11, or the sweep's 5
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unseen") {
      unseen = true;
    } else if (arg == "--reach" && i + 1 < argc) {
      reach = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--sweep" && i + 1 < argc) {
      sweepPath = argv[++i];
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: linebench_real_files [--unseen] [--reach BLOCKS] [--rounds N] FILE...\n"
                 "       linebench_real_files --sweep SWEEP.json [--unseen] [--rounds N] "
                 "FILE...\n");
    return 2;
  }
  RunRecord record = StartRunRecord(false);
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  // Each file learned, or unseen; with --sweep --unseen both, the learned first.
  std::vector<FileText> files;
  uint64_t largest = 0;
  for (const std::string& path : paths) {
    for (const bool u : {false, true}) {
      if (u != unseen && !(sweepPath != nullptr && unseen)) continue;
      FileText f = {path, ReadFile(path.c_str()), u ? reach : 0, 1, {}, {}};
      if (f.bytes.empty()) {
        std::fprintf(stderr, "real_files: %s is empty or unreadable\n", path.c_str());
        return 1;
      }
      const uint32_t size = static_cast<uint32_t>(f.bytes.size());
      f.counts =
          CountLineEnds(f.bytes.data(), size, u ? Readings::kFirst : Readings::kFirstAndSecond);
      if (u) f.counts = CountUnseenLineEnds(f.bytes.data(), size, f.counts);
      f.ticks.resize(routines.size());
      f.calls.assign(routines.size(), 0);
      largest = std::max<uint64_t>(largest, size);
      files.push_back(std::move(f));
    }
  }
  // The arena of the sweep of a 32 MiB last level, in which the rings of small files have room.
  const SweepBuffer buffer = AllocateSweepBuffer(std::max<uint64_t>(largest, uint64_t{128} << 20));
  if (buffer.start == nullptr) return 1;
  if (sweepPath != nullptr) {
    std::string reason;
    if (!SweepWithFiles(record, files, buffer, rounds, unseen, sweepPath, reason)) {
      std::fprintf(stderr, "real_files: %s: %s\n", sweepPath, reason.c_str());
      return 1;
    }
  } else {
    for (uint32_t round = 0; round < (rounds != 0 ? rounds : 11); ++round) {
      for (FileText& f : files) MeasureFile(record, routines, f, buffer, round);
    }
  }
  for (const FileText& f : files) PrintFile(f, routines);
  return 0;
}
