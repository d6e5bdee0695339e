#!/usr/bin/env python3
"""Writes the CR LF texts that the bench scripts time.

Each comes from a fixed seed, so that every run times the same bytes: for the counter benchmark, one
text with random line lengths and one with every line the same length, both 999000 bytes with lines
of 39 bytes on average (CR LF included); for the fidelity benchmark, 999000 bytes of lines of 0 to
80 random printable bytes.

usage: make_texts.py DIR            (writes DIR/random-lines.txt and DIR/fixed-lines.txt)
       make_texts.py --printable FILE
"""
import os
import random
import sys

SIZE = 999000
MEAN = 39  # bytes per line, CR LF included


def crlf_text(size, body):
    """size bytes of lines, each body() and a CR LF; the last one cut short where size falls and
    given its CR LF, so that the text ends with one."""
    out = bytearray()
    while len(out) < size:
        out += body() + b"\r\n"
    return bytes(out[:size - 2]) + b"\r\n"


def line(body_length, rng):
    letters = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789;#"
    return bytes(rng.choice(letters) for _ in range(body_length))


def counter_texts(directory):
    rng = random.Random(12)
    # Uniform 2 to 76 bytes per line: mean 39, so LF positions within a 16-byte block are random.
    random_lengths = iter(lambda: rng.randint(2, 76), None)
    fixed_lengths = iter(lambda: MEAN, None)
    for name, lengths in (("random-lines.txt", random_lengths), ("fixed-lines.txt", fixed_lengths)):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(crlf_text(SIZE, lambda: line(next(lengths) - 2, rng)))


def printable_text(path):
    rng = random.Random(20261222)
    with open(path, "wb") as f:
        f.write(crlf_text(SIZE, lambda: bytes(rng.randrange(32, 127)
                                              for _ in range(rng.randrange(0, 81)))))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--printable":
        printable_text(sys.argv[2])
    elif len(sys.argv) == 2 and not sys.argv[1].startswith("-"):
        counter_texts(sys.argv[1])
    else:
        sys.exit("usage: make_texts.py DIR | make_texts.py --printable FILE")


if __name__ == "__main__":
    main()
