// The lines a live child and its parent exchange in paired rounds (measure/paired.h): one line per
// message, words separated by single spaces, every number in decimal.
//   child, once started:  "linebench-rounds 1 N NAME CALLS ... NAME CALLS"  (the version, then
//                         each of its N routines that run here with its calls per measurement)
//   parent, per round:    "round SEED I1 ... IN"  (the order, a permutation of the N routines)
//   child's answer:       "figures SEED C1 M1 L1 ... CN MN LN"  (per routine in the hello's
//                         order, its cycles per call, 1 if its thread migrated, else 0, and
//                         the count its last call returned)
//   parent, at the end:   "end"
// The answer repeats the round's seed, so that an answer to another request is not taken for this
// one. Anything else is a fault of the side that sent it; the parser says what was wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kRoundProtocolVersion = 1;
// A line longer than this is no message of the protocol (14 routines' answer is under 400 bytes).
constexpr size_t kRoundLineMaxBytes = 16384;

struct ServedRoutine {
  std::string name;
  uint32_t calls = 0;
};

struct RoundRequest {
  uint32_t seed = 0;
  std::vector<uint32_t> order;  // indices into the hello's routines
};

struct RoutineFigure {
  int64_t cyclesPerCall = 0;
  bool migrated = false;
  uint32_t count = 0;
};

std::string HelloLine(const std::vector<ServedRoutine>& routines);
// The routines of a hello line; false with reason when the line is not one of this version.
bool ParseHello(const std::string& line, std::vector<ServedRoutine>& routines, std::string& reason);

std::string RequestLine(const RoundRequest& request);
inline constexpr const char* kEndLine = "end";
// A request for one round over n routines; false with reason when it is none (end is told apart
// by the caller, as the line kEndLine).
bool ParseRequest(const std::string& line, uint32_t n, RoundRequest& request, std::string& reason);

std::string AnswerLine(uint32_t seed, const std::vector<RoutineFigure>& figures);
// The figures of the answer to the round of seed over n routines; false with reason otherwise.
bool ParseAnswer(const std::string& line, uint32_t seed, uint32_t n,
                 std::vector<RoutineFigure>& figures, std::string& reason);
