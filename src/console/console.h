// Console output and number text: the routines every report line goes through. PrintText is the
// only way the report reaches standard output.
#pragma once

#include <cstdint>

// Room for a sign, ten digits and the terminating zero byte.
constexpr int kNumberBufferSize = 12;

// Writes the zero-terminated text to standard output byte for byte; returns the bytes accepted.
uint32_t PrintText(const char* text);
// The same for standard error.
uint32_t PrintErrorText(const char* text);
// From now on PrintText writes nothing and returns 0: for a run whose standard output carries one
// document in place of the report. PrintErrorText goes on writing.
void SilenceReport();
// Prints value as decimal text through FormatDecimal and PrintText.
void PrintDecimal(int32_t value);

// Bytes before the first zero byte, looking at four bytes per step; never reads past the zero.
uint32_t TextLength(const char* text);
// Bytes before the first zero byte, testing a 32-bit word per step. It reads whole aligned words,
// so it may read up to 3 bytes past the zero byte, but never into the next aligned word: such a
// read cannot cross a page. Those bytes never change the result.
uint32_t TextLengthWords(const char* text);

// Writes value as decimal text into buffer (kNumberBufferSize bytes): "-" before negatives, no
// leading zeros or blanks, then a zero byte.
void FormatDecimal(int32_t value, char* buffer);

// Discards pending input, waits for one key and returns it without echo. Returns -1 at once
// unless standard input and standard output are both a console, so that a script, a pipe or a
// report redirected to a file never waits.
int WaitKey();
// From now on WaitKey returns -1 at once: for a run whose sample is standard input, which was
// read to its end, even from a console.
void SkipKeyWait();
