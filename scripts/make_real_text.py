#!/usr/bin/env python3
"""Writes a real-looking CR LF text for the sweep's prediction check: source-like lines of words,
indentation, comments and blank lines, their lengths skewed as in real files and drawn at random
from a fixed seed, so that the sweep has never seen it.

Usage: make_real_text.py OUT [SIZE]   (SIZE defaults to 987000 bytes)
"""
import random
import sys

WORDS = ("if for while return int char const void static struct size_t count buffer line end "
         "offset length value status error begin next data text word read write file open "
         "close result index mask block shift table start stop").split()


def line(rng):
    kind = rng.random()
    if kind < 0.12:
        return ""  # blank line
    indent = " " * (4 * rng.choice((0, 0, 1, 1, 1, 2, 2, 3)))
    if kind < 0.25:  # a comment: prose, long tail
        words = [rng.choice(WORDS) for _ in range(int(rng.expovariate(1 / 9)) + 1)]
        return indent + "// " + " ".join(words)
    # a statement: a few words, some punctuation
    words = [rng.choice(WORDS) for _ in range(rng.randint(1, 7))]
    return indent + " ".join(words) + rng.choice((";", ";", ";", " {", "}", "(x);", " = 0;"))


def main():
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 987000
    rng = random.Random(20261222)
    text = bytearray()
    while len(text) < size:
        text += line(rng).encode() + b"\r\n"
    del text[size:]
    if not text.endswith(b"\r\n"):
        text[-2:] = b"\r\n"
    with open(out, "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main()
