#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: one small input per boundary case of the counters.

Each input is the header the target decodes (byte 0: alignment in bits 0-3 and the fill left of
the window in bits 4-5; bytes 1-2: the data length, little-endian) and a payload whose first byte
is the byte before the start, repeated as needed to cover the data and its margins. Run it from
anywhere; it rewrites fuzz/corpus/counters/ beside this script.
"""
import os
import random
import shutil
import struct

CR, LF = b"\r", b"\n"


def seed(alignment, length, payload, left_fill=0):
    return bytes([alignment | left_fill << 4]) + struct.pack("<H", length) + payload


def mixed(size, rng):
    return bytes(rng.choice(b"\r\n\r\n\r\n\0x") for _ in range(size))


def seeds():
    rng = random.Random(6)
    return {
        # Nothing to count, aligned and not: the unaligned one is shorter than its head, where
        # getlinesQX reads furthest past the data.
        "empty": seed(0, 0, b""),
        "empty-unaligned": seed(7, 0, CR + LF * 64, left_fill=1),
        # An LF at the start whose CR is the byte before it: it counts for the LF-scanning
        # counters, not for CompteurLignes, which may read nothing before the start (there, the
        # bytes left of its window are CR too).
        "lf-at-start-cr-before": seed(5, 8, CR + LF + b"abcdefg" + CR + LF, left_fill=1),
        # A CR as the data's last byte with an LF just past it: only CompteurLignes counts it.
        "cr-last-lf-past": seed(0, 33, b"\0" + b"a" * 32 + CR + LF),
        # A CR LF split between the unaligned head and the first block.
        "crlf-head-to-block": seed(5, 64, b"\0" + b"a" * 10 + CR + LF + b"a" * 52, left_fill=2),
        # A CR LF split between two 32-byte blocks.
        "crlf-block-to-block": seed(0, 100, b"\0" + b"a" * 31 + CR + LF + b"a" * 67),
        # Zero bytes in the head (CompteurLignes stops there) and after it (nothing stops).
        "zero-in-head": seed(3, 64, b"\0" + CR + LF + b"\0" + (CR + LF) * 40 + b"\0" + CR + LF),
        # getlines scans the whole block past a length that is a multiple of 16.
        "crlf-in-block-past-data": seed(0, 16, b"\0" + b"a" * 14 + (CR + LF) * 9),
        # 31 and 32 bytes after a 15-byte head: all tail for CompteurLignes, then one block and
        # no tail; a 31-byte, then a full 32-byte tail for getlinesQX.
        "crlf-head-and-31": seed(1, 46, CR + LF),
        "crlf-head-and-32": seed(1, 47, CR + LF),
        # orenv_CountFileLines's rounding to whole 2048-byte blocks, on data of LF bytes only, so
        # every byte it reads counts: below, at and above each half-block step.
        "lf-1023": seed(0, 1023, LF),
        "lf-1024": seed(9, 1024, LF),
        "lf-2048-lanes-full": seed(0, 2048, LF),
        "lf-3071": seed(4, 3071, LF),
        "lf-3072": seed(0, 3072, LF),
        # Long mixed data with a period that is not a power of two.
        "mixed-5000": seed(13, 5000, mixed(997, rng), left_fill=3),
        # CR LF pairs alone, past the folds of the pair peers' byte lanes (252 blocks of 16 bytes,
        # 254 of 32, 255 of 64); and CR LF lines of random lengths past 2048 bytes, no pair across
        # either edge: the shape on which every CR LF counter gives the pair peers' count.
        "crlf-pairs-16400": seed(0, 16400, LF + CR),
        "crlf-lines-6000": seed(6, 6000, b"a" + b"".join(
            b"x" * rng.randint(0, 70) + CR + LF for _ in range(40)) + b"y"),
    }


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "counters")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for name, data in seeds().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
