// How fast this machine's pace moves: the contestants on text files, in turn, in one pinned
// process for a number of seconds (bench/drift.sh).
//
// A benchmark harness, not part of the program. A figure measured minutes after another is
// measured on another machine when neighbours share its caches, memory and cores: this harness
// shows by how much, and whether a figure measured now says more about one measured LAG seconds
// later than the whole stretch's median does (bench/drift.py). Each file sits in a buffer of its
// own with the sample's margins (SampleSize set to it while it is counted); each step visits every
// file, counts it once untimed (which brings a text that a level holds back into it after the
// larger ones have passed), then times each contestant on it over about a millisecond of calls,
// the calls chosen from one call at the first step and kept.
//
//   linebench_drift SECONDS FILE...
//
// Prints a line per step, file and routine: the seconds since the start, the file's bytes, the
// routine, and its ticks per byte.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "counters/counters.h"
#include "harness/sample.h"
#include "measure/rounds.h"
#include "measure/sweep.h"

namespace {

struct DriftFile {
  SweepBuffer buffer;
  uint32_t size = 0;
  std::vector<uint32_t> calls;  // per routine; 0 until chosen
};

// Calls of about a millisecond from the ticks of one call at the time-stamp counter's nominal
// rate: the figure of a step is then no single call's, and a step of every file stays short.
uint32_t CallsForAMillisecond(const RoundRoutine& r, const uint8_t* text, uint32_t size) {
  const auto start = std::chrono::steady_clock::now();
  MeasureRoutine(r, text, size, 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds >= 1e-3 ? 1 : static_cast<uint32_t>(1e-3 / std::max(seconds, 1e-7));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atof(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: linebench_drift SECONDS FILE...\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const RunRecord record = StartRunRecord(false);
  const std::vector<RecordRoutine> routines = RoutinesThatRun(record);
  std::vector<DriftFile> files;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
      std::fprintf(stderr, "drift: %s is empty or unreadable\n", argv[i]);
      return 1;
    }
    DriftFile f = {AllocateSweepBuffer(bytes.size()), static_cast<uint32_t>(bytes.size()),
                   std::vector<uint32_t>(routines.size(), 0)};
    if (f.buffer.start == nullptr) return 1;
    std::memcpy(f.buffer.start, bytes.data(), bytes.size());
    files.push_back(f);
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (at > seconds) break;
    for (DriftFile& f : files) {
      SampleSize = f.size;  // orenv_CountFileLines counts SampleSize bytes
      MeasureRoutine(routines.front().call, f.buffer.start, f.size, 1);
      for (size_t r = 0; r < routines.size(); ++r) {
        if (f.calls[r] == 0)
          f.calls[r] = CallsForAMillisecond(routines[r].call, f.buffer.start, f.size);
        const Measurement m = MeasureRoutine(routines[r].call, f.buffer.start, f.size, f.calls[r]);
        std::printf("%.3f %u %s %.5f\n", at, f.size, routines[r].call.name,
                    static_cast<double>(m.totalCycles) / f.calls[r] / f.size);
      }
    }
  }
  return 0;
}
