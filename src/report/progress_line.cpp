// Drawing the progress line: a carriage return and blanks redraw in place on every terminal and
// console, without escape sequences that an old Windows console would print as text.
#include "report/progress_line.h"

#include <cmath>

#include "console/console.h"

namespace {

constexpr double kShowAfterSeconds = 2.0;

// Rounding up keeps a fraction of a second from reading as 0: 0.2 gives "about 1 s left".
std::string AboutSecondsLeft(double seconds) {
  return "about " + std::to_string(static_cast<long>(std::ceil(seconds))) + " s left";
}

}  // namespace

// Keeps the unpadded length in width_, so each line has to blank only its predecessor: after 40
// characters, a line of 35 gets 5 blanks.
void ProgressLine::Draw(std::string line) {
  const size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  shown_ = true;
  PrintErrorText(("\r" + line).c_str());
}

void ProgressLine::Update(uint32_t round, uint32_t rounds, const char* routine, double secondsLeft,
                          double secondsSoFar) {
  if (!terminal_ || secondsLeft < 0) return;
  // The threshold holds back only the first drawing; once shown, the line keeps updating even if
  // the estimate falls below it.
  if (!shown_ && secondsSoFar + secondsLeft <= kShowAfterSeconds) return;
  Draw("round " + std::to_string(round + 1) + " of " + std::to_string(rounds) + ", " +
       (routine != nullptr ? routine : "") + ", " + AboutSecondsLeft(secondsLeft));
}

void ProgressLine::UpdateStep(const char* step, uint32_t number, uint32_t total,
                              const std::string& detail) {
  if (!terminal_) return;
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Step 1 restarts the clock, so a later series of steps does not inherit the time of an earlier
  // one.
  if (number <= 1 || !firstStep_) firstStep_ = now;
  std::string line =
      std::string(step) + " " + std::to_string(number) + " of " + std::to_string(total);
  if (!detail.empty()) line += ", " + detail;
  const uint32_t done = number - 1;
  // Step 1 has nothing to divide by, and a number past total could wrap the unsigned subtraction
  // below.
  if (done > 0 && number <= total) {
    const double elapsed = std::chrono::duration<double>(now - *firstStep_).count();
    // At step 4 of 10 after 6 s, 3 steps are done: 6 / 3 * 7 gives 14 s.
    line += ", " + AboutSecondsLeft(elapsed / done * (total - done));
  }
  Draw(line);
}

void ProgressLine::UpdateProcess(uint32_t number, uint32_t total, bool against, bool other) {
  UpdateStep("process", number, total,
             !against ? std::string()
             : other  ? "the other build"
                      : "this build");
}

void ProgressLine::UpdatePair(uint32_t pair, uint32_t kept, double secondsLeft) {
  if (!terminal_) return;
  // Rounds to the nearest second, and an overspent budget reads as 0.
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
  // Needs width_ before it is reset; clearing shown_ makes a second call print nothing and puts
  // Update back under its threshold.
  PrintErrorText(("\r" + std::string(width_, ' ') + "\r").c_str());
  shown_ = false;
  width_ = 0;
}
