// The four contestants: SSE2 line counters, one unit each, with one call shape. Every routine
// writes no memory; what it may read outside its data is part of its contract, and the caller
// provides it. Those reads are stated once, as the constexpr facts of counters/read_allowance.h.
#pragma once

#include <cstdint>

#include "counters/read_allowance.h"

extern "C" {

// The loaded sample's size in bytes, set once by the loader before the first measurement.
// orenv_CountFileLines takes its byte count from here instead of an argument.
extern uint32_t SampleSize;

// Counts the LF bytes in the first blocks * 2048 bytes from start, where
// blocks = (SampleSize >> 11) + ((SampleSize >> 10) & 1): SampleSize rounded to the nearest whole
// 2048-byte block. Any alignment. Reads exactly blocks * 2048 bytes from start, which is up to 1024
// bytes past the data (LF bytes there count); nothing before start (reads::OrenvReadEnd).
uint32_t orenv_CountFileLines(const uint8_t* start);

// Counts the LF bytes in [start, start + length) whose preceding byte is CR (for the first byte,
// the byte before start). Any alignment. Reads the byte before start, and past the end up to the
// end of the 32-byte block that holds the last data byte (blocks counted from the first multiple
// of 16 at or after start; the first block when the data ends before it): its block step always
// loads that block, then leaves it to the byte tail, which reads only its data bytes. That is at
// most 32 bytes past the data, or 47 when the data is shorter than its unaligned head, and none
// when the data ends on a block's end (reads::QxReadEnd).
uint32_t getlinesQX(const uint8_t* start, uint32_t length);

// Counts the LF bytes whose preceding byte is CR in every 16-byte block at start + 16k with
// start + 16k <= start + length, bytes past the data included. start must be a multiple of 16.
// Reads the byte before start and 16 - (length % 16) bytes past the end (16 when length is a
// multiple of 16; reads::GetlinesReadEnd).
uint32_t getlines(const uint8_t* start, uint32_t length);

// Counts the positions q in [start, start + length) holding CR followed by LF (for the last byte,
// the byte just past the data), stopping at a zero byte in the unaligned head (the bytes before the
// first multiple of 16). Any alignment. Reads the one byte past the end; nothing before start
// (reads::CompteurReadEnd).
uint32_t CompteurLignes(const uint8_t* start, uint32_t length);

}  // extern "C"
