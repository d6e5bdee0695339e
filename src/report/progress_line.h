// The one-line progress display of a run in rounds, on standard error: round, routine and time
// left, redrawn in place and cleared at the end. Only on a terminal, and only for a run expected
// to take more than about 2 seconds; a pipe or a file gets nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/interrupts.h"

class ProgressLine {
 public:
  // terminal: whether standard error is one (the platform layer says).
  // An interrupt clears the line before the run ends.
  explicit ProgressLine(bool terminal)
      : terminal_(terminal), clearOnInterrupt_([this] { Clear(); }) {}

  // Redraws the line for the measurement about to start. secondsLeft is negative while unknown;
  // the line appears once the run's expected length passes the threshold.
  void Update(uint32_t round, uint32_t rounds, const char* routine, double secondsLeft,
              double secondsSoFar);

  // Redraws the line for the fresh process about to start: its number, of how many, and which
  // build (with --against).
  void UpdateProcess(uint32_t number, uint32_t total, bool against, bool other);

  // Erases the line, if it was ever drawn, leaving the cursor where it started.
  void Clear();

 private:
  bool terminal_;
  bool shown_ = false;
  size_t width_ = 0;  // of the last line drawn, to blank what a shorter one leaves
  platform::InterruptAction clearOnInterrupt_;
};
