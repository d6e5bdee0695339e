// The one-line progress display of a long run, on standard error: what is being measured, how far
// the run has come and the time left, redrawn in place and cleared at the end. Rounds ("round 6 of
// 11, AluCeilingSse2, about 2 s left") show only for a run expected to take more than about 2
// seconds; the steps of a sweep, of fresh processes and of pairs of builds always take longer
// and show at once. Only on a terminal: a pipe or a file gets nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

  // Redraws the line for step `number` (1-based) of `total` about to start: "STEP number of
  // total, DETAIL, about S s left" (no DETAIL when empty). The time left is the time since step 1
  // began, shared out over the steps done, for the steps still to come: the steps of one run are
  // alike (the processes, the pairs) or visited in a shuffled order (the sweep's texts), so that
  // the steps done are a fair sample of those left. None is shown before step 2.
  void UpdateStep(const char* step, uint32_t number, uint32_t total, const std::string& detail);

  // The fresh process about to start: its number, of how many, and which build (with --against).
  void UpdateProcess(uint32_t number, uint32_t total, bool against, bool other);

  // Redraws the line for the pair of paired rounds about to start: its number, the pairs kept so
  // far and the seconds left of the budget.
  void UpdatePair(uint32_t pair, uint32_t kept, double secondsLeft);

  // Erases the line, if it was ever drawn, leaving the cursor where it started. An interrupt's
  // handler calls it too, so that the shell's prompt does not land behind a stale line.
  void Clear();

 private:
  void Draw(std::string line);

  bool terminal_;
  bool shown_ = false;
  size_t width_ = 0;  // of the last line drawn, to blank what a shorter one leaves
  std::optional<std::chrono::steady_clock::time_point> firstStep_;  // when step 1 began
  platform::InterruptAction clearOnInterrupt_;
};
