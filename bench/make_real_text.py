#!/usr/bin/env python3
"""Writes a real-looking CR LF text for the sweep's prediction check.

The text is timed through the timed section: source-like lines of words, indentation, comments and
blank lines, their lengths skewed as in real files and drawn at random from a fixed seed, so that
the sweep has never seen it (its own holdout texts come from another generator).

Usage: make_real_text.py OUT [SIZE]   (SIZE defaults to 987000 bytes)
"""
import random
import sys

from make_texts import crlf_text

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
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        sys.exit("usage: make_real_text.py OUT [SIZE]")
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 987000
    if size < 2:
        sys.exit("make_real_text.py: SIZE must be 2 bytes or more, for the closing CR LF")
    rng = random.Random(20261222)
    text = crlf_text(size, lambda: line(rng).encode())
    with open(out, "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main()
