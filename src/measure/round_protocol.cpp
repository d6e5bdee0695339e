// Writing and reading the lines of paired rounds: strict, so that a child of another version or a
// broken one is told apart from a round's answer at its first wrong word.
#include "measure/round_protocol.h"

#include <algorithm>

namespace {

// The line's words: split at single spaces, an empty word (two spaces, a space at either end)
// kept so that the count check refuses it.
std::vector<std::string> Words(const std::string& line) {
  // Starting with one empty word keeps back() valid and the result non-empty: an empty line gives
  // one empty word, so the parsers can read w[0] without a size check. "a  b" with two spaces
  // gives "a", "", "b".
  std::vector<std::string> words(1);
  for (const char c : line) {
    if (c == ' ') {
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  return words;
}

// A decimal number that fits `limit`: digits only, no sign, no leading zero but "0" itself.
bool Number(const std::string& word, uint64_t limit, uint64_t& value) {
  // Nineteen digits at most, because the largest such number, 9999999999999999999, still fits in
  // 64 bits: stoull below then cannot throw. INT64_MAX, the largest limit passed in, has 19 digits
  // itself, so no value within a limit is lost.
  if (word.empty() || word.size() > 19 ||
      word.find_first_not_of("0123456789") != std::string::npos ||
      (word.size() > 1 && word[0] == '0')) {
    return false;
  }
  // value is written even when it exceeds limit, so a caller may use it only after a true result.
  value = std::stoull(word);
  return value <= limit;
}

bool Fail(std::string& reason, const std::string& why) {
  reason = why;
  return false;
}

}  // namespace

std::string HelloLine(const std::vector<ServedRoutine>& routines) {
  std::string line = "linebench-rounds " + std::to_string(kRoundProtocolVersion) + " " +
                     std::to_string(routines.size());
  // A name must be non-empty and free of spaces, or ParseHello would count its words differently.
  for (const ServedRoutine& r : routines) line += " " + r.name + " " + std::to_string(r.calls);
  return line;
}

bool ParseHello(const std::string& line, std::vector<ServedRoutine>& routines,
                std::string& reason) {
  const std::vector<std::string> w = Words(line);
  if (w[0] != "linebench-rounds")
    return Fail(reason, "its first line is not a paired-rounds hello");
  uint64_t version = 0, n = 0;
  // The size is tested first, so that w[1] and w[2] exist when they are read.
  if (w.size() < 3 || !Number(w[1], UINT32_MAX, version) || version != kRoundProtocolVersion)
    return Fail(reason, "it speaks another version of paired rounds");
  // n is bounded before it enters the word count: two routines need 3 + 2 * 2 = 7 words.
  if (!Number(w[2], 1000, n) || n == 0 || w.size() != 3 + 2 * n)
    return Fail(reason, "its hello does not list its routines");
  // From here a refusal leaves routines partly filled, so its content counts only after true.
  routines.clear();
  for (size_t i = 0; i < n; ++i) {
    uint64_t calls = 0;
    const std::string& name = w[3 + 2 * i];
    if (name.empty() || !Number(w[4 + 2 * i], UINT32_MAX, calls) || calls == 0)
      return Fail(reason, "its hello does not list its routines");
    routines.push_back({name, static_cast<uint32_t>(calls)});
  }
  return true;
}

std::string RequestLine(const RoundRequest& request) {
  std::string line = "round " + std::to_string(request.seed);
  for (const uint32_t i : request.order) line += " " + std::to_string(i);
  return line;
}

bool ParseRequest(const std::string& line, uint32_t n, RoundRequest& request, std::string& reason) {
  const std::vector<std::string> w = Words(line);
  uint64_t seed = 0;
  if (w[0] != "round" || w.size() != 2 + static_cast<size_t>(n) || !Number(w[1], UINT32_MAX, seed))
    return Fail(reason, "not a request for a round of " + std::to_string(n) + " routines: " + line);
  request.seed = static_cast<uint32_t>(seed);
  request.order.clear();
  std::vector<bool> seen(n, false);
  for (size_t k = 2; k < w.size(); ++k) {
    uint64_t i = 0;
    // The range check comes first and keeps seen[i] within bounds. With exactly n indices, each
    // below n and none repeated, the order must be a permutation: for n = 3, "2 0 1" passes and "2
    // 0 2" fails at its last word.
    if (!Number(w[k], n - 1, i) || seen[i])
      return Fail(reason, "the round's order is not one of its routines: " + line);
    seen[i] = true;
    request.order.push_back(static_cast<uint32_t>(i));
  }
  return true;
}

std::string AnswerLine(uint32_t seed, const std::vector<RoutineFigure>& figures) {
  std::string line = "figures " + std::to_string(seed);
  for (const RoutineFigure& f : figures) {
    // A negative figure is sent as 0, since Number refuses a sign and the whole answer would fail
    // with it.
    line += " " + std::to_string(std::max<int64_t>(f.cyclesPerCall, 0)) +
            (f.migrated ? " 1 " : " 0 ") + std::to_string(f.count);
  }
  return line;
}

bool ParseAnswer(const std::string& line, uint32_t seed, uint32_t n,
                 std::vector<RoutineFigure>& figures, std::string& reason) {
  const std::vector<std::string> w = Words(line);
  uint64_t said = 0;
  if (w[0] != "figures" || w.size() < 2 || !Number(w[1], UINT32_MAX, said))
    return Fail(reason, "not a round's figures");
  if (said != seed) return Fail(reason, "the figures of another round than the one asked for");
  // Three words per routine after the first two: n = 2 needs 8, and routine 1 is read from words
  // 5, 6 and 7.
  if (w.size() != 2 + 3 * static_cast<size_t>(n))
    return Fail(reason, "the figures of another number of routines");
  figures.clear();
  for (size_t i = 0; i < n; ++i) {
    uint64_t cycles = 0, migrated = 0, count = 0;
    // These limits make the narrowing casts below lossless and hold the migrated word to 0 or 1.
    if (!Number(w[2 + 3 * i], INT64_MAX, cycles) || !Number(w[3 + 3 * i], 1, migrated) ||
        !Number(w[4 + 3 * i], UINT32_MAX, count))
      return Fail(reason, "figures that are not numbers");
    figures.push_back({static_cast<int64_t>(cycles), migrated == 1, static_cast<uint32_t>(count)});
  }
  return true;
}
