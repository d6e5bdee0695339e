// Drawing the progress line: a carriage return and blanks redraw in place on every terminal and
// console, without escape sequences that an old Windows console would print as text.
#include "report/progress_line.h"

#include <cmath>
#include <string>

#include "console/console.h"

namespace {

constexpr double kShowAfterSeconds = 2.0;

}  // namespace

void ProgressLine::Update(uint32_t round, uint32_t rounds, const char* routine, double secondsLeft,
                          double secondsSoFar) {
  if (!terminal_ || secondsLeft < 0) return;
  if (!shown_ && secondsSoFar + secondsLeft <= kShowAfterSeconds) return;
  std::string line = "round " + std::to_string(round + 1) + " of " + std::to_string(rounds) + ", " +
                     (routine != nullptr ? routine : "") + ", about " +
                     std::to_string(static_cast<long>(std::ceil(secondsLeft))) + " s left";
  const size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  shown_ = true;
  PrintErrorText(("\r" + line).c_str());
}

void ProgressLine::UpdateProcess(uint32_t number, uint32_t total, bool against, bool other) {
  if (!terminal_) return;
  std::string line = "process " + std::to_string(number) + " of " + std::to_string(total);
  if (against) line += other ? " (the other build)" : " (this build)";
  const size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  shown_ = true;
  PrintErrorText(("\r" + line).c_str());
}

void ProgressLine::UpdatePair(uint32_t pair, uint32_t kept, double secondsLeft) {
  if (!terminal_) return;
  std::string line =
      "pair " + std::to_string(pair) + " (" + std::to_string(kept) + " done), at most " +
      std::to_string(static_cast<int>(secondsLeft > 0 ? secondsLeft + 0.5 : 0)) + " s left";
  const size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  shown_ = true;
  PrintErrorText(("\r" + line).c_str());
}

void ProgressLine::Clear() {
  if (!shown_) return;
  PrintErrorText(("\r" + std::string(width_, ' ') + "\r").c_str());
  shown_ = false;
  width_ = 0;
}
