// The two built-in texts of the correctness section, in one read-only region laid out so that a
// contestant reading past a text's end finds CR LF guard pairs there.
#pragma once

#include <cstddef>
#include <cstdint>

// The region and where the texts sit in it. Text A starts 5 bytes past a multiple of 16, text B on
// a multiple of 16; each is followed by a zero byte, six CR LF pairs and zero fill.
struct BuiltinTexts {
  const uint8_t* region;  // 16-byte aligned
  size_t regionSize;
  size_t offsetA;
  size_t offsetB;
};
BuiltinTexts GetBuiltinTexts();

const char* BuiltinTextA();
const char* BuiltinTextB();

// The guard after each text: this many CR LF pairs, starting one byte past the text's end.
constexpr size_t kGuardPairs = 6;
