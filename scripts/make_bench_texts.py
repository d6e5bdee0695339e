#!/usr/bin/env python3
"""Writes the two CR LF texts the counter benchmark times: one with random line lengths, one with
every line the same length, both 999000 bytes with lines of 39 bytes on average (CR LF included).

usage: make_bench_texts.py DIR   (writes DIR/random-lines.txt and DIR/fixed-lines.txt)
"""
import os
import random
import sys

SIZE = 999000
MEAN = 39  # bytes per line, CR LF included


def line(body_length, rng):
    letters = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789;#"
    return bytes(rng.choice(letters) for _ in range(body_length)) + b"\r\n"


def text(lengths, rng):
    out = bytearray()
    while len(out) < SIZE:
        out += line(next(lengths) - 2, rng)
    return bytes(out[:SIZE - 2]) + b"\r\n"


def main():
    directory = sys.argv[1]
    rng = random.Random(12)
    # Uniform 2 to 76 bytes per line: mean 39, so LF positions within a 16-byte block are random.
    random_lengths = iter(lambda: rng.randint(2, 76), None)
    fixed_lengths = iter(lambda: MEAN, None)
    for name, lengths in (("random-lines.txt", random_lengths), ("fixed-lines.txt", fixed_lengths)):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(text(lengths, rng))


if __name__ == "__main__":
    main()
