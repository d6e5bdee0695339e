// What the CR LF counters share when they walk a compare mask: two forms of a bit scan forward
// that runs as TZCNT where it can and yields a pointer-sized index, each free of any wait on the
// old value of its result register, and the CR LF test as one word.
#pragma once

#include <cstdint>
#include <cstring>

// Two bit scans forward, each the index of the lowest set bit of a mask that must not be 0. Both
// are written as `rep bsf`: for a non-zero mask it gives BSF's result, and where BMI1 exists it
// runs as TZCNT; older processors ignore the prefix and run BSF. The two differ in cost, not in
// result: AMD cores run BSF as several micro-ops, 3 cycles of latency and one issued every 3
// cycles; TZCNT is a plain integer op, 2 to 3 cycles of latency and two per cycle. In a walk the
// scan sits on the path from the mask to the load that tests the pair, once per line end.
//
// Both forms also hold where the scan reads its destination. BSF does by definition: with a zero
// source it leaves the destination as it was (AMD documents that, Intel calls it undefined, and
// both build it as an input), so every BSF waits on its destination's old value. TZCNT does on
// Intel cores before Skylake: a false input, since TZCNT always writes. The walks scan only a
// non-zero mask, so the old value never shows in a result, but the wait stays: scanned into the
// register that last held the previous line end's test, each scan waits for that test, and the
// walk becomes one chain through every line end of the text (on this machine, with BSF in place
// of TZCNT, 2.4x to 2.7x the time of the scans below). So neither form leaves the old value to
// chance: the in-place form's destination is its source, the apart form zeroes its destination.

// The lowest set bit of a non-zero mask, scanned in place: source and result share one
// pointer-sized register, so the destination the scan may wait on is the mask it needs anyway. A
// walk still needs the mask after the scan, for its `mask &= mask - 1`, so the compiler copies it
// first: one mov per line end, which the cores that eliminate moves do at rename (Zen, Intel
// since Ivy Bridge except Ice Lake, whose microcode turned that off) but which still takes a slot
// to dispatch and one to retire.
inline uintptr_t LowestSetBitInPlace(uint32_t mask) {
  uintptr_t bit = mask;
  __asm__("rep bsf %0, %0" : "+r"(bit) : : "cc");  // TZCNT's encoding: F3 prefix on BSF
  return bit;
}

// The lowest set bit of a non-zero mask, scanned into a register of its own that is zeroed first.
// `xor r, r` is the zeroing idiom every x86 core since Core 2 and K10 knows to have no input
// (Zen 1 to 5, Haswell to Alder Lake's P and E cores, Atom since Silvermont); from Sandy Bridge and
// Zen on, rename gives r a fresh zero with no execution unit at all. So the scan's input from its
// destination is ready at once and nothing chains through it: the false input is harmless by
// construction on every core, BSF or TZCNT, whether it has the false input or not. What it costs
// is the xor's slot to dispatch and retire, as the in-place form's mov does, off the path from
// mask to test (timed on Zen 5, x86-64: the same kilocycles as without the xor in all three
// walks, on fixed and random line lengths, with TZCNT and with BSF).
// Early clobber (`&`): the xor writes the result before the scan reads the mask, so the two
// must not share a register.
inline uintptr_t LowestSetBitApart(uint32_t mask) {
  uintptr_t bit;
  // %k0 names the 32-bit register, whose write clears the upper half on x86-64: no extension.
  __asm__("xor %k0, %k0\n\trep bsf %1, %k0" : "=&r"(bit) : "r"(mask) : "cc");
  return bit;
}

// The scan every walk uses: register-apart on x86-64, where each scan's destination is zeroed
// first; in place in the 32-bit build, where nothing is zeroed: the destination is the mask itself,
// whose value the scan needs anyway, so the wait on it is no false one. Timed with
// linebench's rounds on Zen 3 (pinned processes of the two builds alternating, 999000-byte CR LF
// texts, median kilocycles): on x86-64 the register-apart scan (then without its zeroing) took
// getlinesQX 0.94x on fixed and 0.95x on random line lengths, getlines 0.92x and 0.96x, over 9
// processes each; in the 32-bit build under Wine it took them 1.03x to 1.09x over 7 processes each.
// In the 32-bit walks the apart scan saves no micro-op per line end: the in-place form's sete
// writes a register whose upper bits stay zero and needs no movzx, the apart form's does, and
// short of registers the apart form's result often has to be a pointer moved out of its way.
inline uintptr_t LowestMaskBit(uint32_t mask) {
#if defined(__x86_64__)
  return LowestSetBitApart(mask);
#else
  return LowestSetBitInPlace(mask);
#endif
}

// CR LF as one little-endian 16-bit word: CR (0x0D) first in memory, LF (0x0A) second.
constexpr uint16_t kCrLf = 0x0A0D;

// 1 when the two bytes at `at` are CR LF, tested as one unaligned word. getlines and
// CompteurLignes add it, and getlinesQX its test of the byte before an LF, as the compiler writes
// it: cmp with memory, sete (movzx), add. A movzx, xor, neg, sbb form (four micro-ops on Zen 3, as
// many as the compiler's, with no byte register) timed 1.03x to 1.10x slower there in all three
// 64-bit walks beside the register-apart scan, so none keeps it.
inline uint32_t IsCrLf(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word == kCrLf ? 1u : 0u;
}
