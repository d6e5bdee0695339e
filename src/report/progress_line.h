// The one-line progress display of a run in rounds, on standard error: round, routine and time
// left, redrawn in place and cleared at the end. Only on a terminal, and only for a run expected
// to take more than about 2 seconds; a pipe or a file gets nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class ProgressLine {
 public:
  // terminal: whether standard error is one (the platform layer says).
  explicit ProgressLine(bool terminal) : terminal_(terminal) {}

  // Redraws the line for the measurement about to start. secondsLeft is negative while unknown;
  // the line appears once the run's expected length passes the threshold.
  void Update(uint32_t round, uint32_t rounds, const char* routine, double secondsLeft,
              double secondsSoFar);

  // Redraws the line for the fresh process about to start: its number, of how many, and which
  // build (with --against).
  void UpdateProcess(uint32_t number, uint32_t total, bool against, bool other);

  // Redraws the line for the pair of paired rounds about to start: its number, the pairs kept so
  // far and the seconds left of the budget.
  void UpdatePair(uint32_t pair, uint32_t kept, double secondsLeft);

  // Erases the line, if it was ever drawn, leaving the cursor where it started.
  void Clear();

 private:
  bool terminal_;
  bool shown_ = false;
  size_t width_ = 0;  // of the last line drawn, to blank what a shorter one leaves
};
