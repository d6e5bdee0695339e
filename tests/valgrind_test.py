#!/usr/bin/env python3
"""The whole run of linebench under valgrind's memcheck, on a small generated sample.

Any memory error or definitely lost block fails the test, and so does a run that stops short of
its full report, so a clean summary always comes from a run that timed every contestant. The
sample is 3500 bytes: not a multiple of 16, and with a remainder over 1024 after the whole
2048-byte blocks, so the counters' reads past the data and every tail path take part.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def sample_text(size):
    lines, i = [], 0
    while sum(map(len, lines)) < size:
        lines.append(b"    " * (i % 3) + b"x" * ((i * 13) % 70) + b"\r\n")
        i += 1
    return b"".join(lines)[:size]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--valgrind", required=True)
    parser.add_argument("--binary", required=True)
    args = parser.parse_args()

    size = 3500
    with tempfile.TemporaryDirectory(prefix="linebench-valgrind-") as scratch:
        path = os.path.join(scratch, "sample.txt")
        with open(path, "wb") as f:
            f.write(sample_text(size))
        command = [args.valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                   "--track-origins=yes", args.binary, path]
        with open(os.devnull, "rb") as devnull:  # no terminal: the key wait returns at once
            result = subprocess.run(command, stdin=devnull, capture_output=True, timeout=900)

    log = result.stderr.decode(errors="replace")
    for line in log.splitlines():
        if re.search(r"ERROR SUMMARY|definitely lost|in use at exit|All heap blocks", line):
            print(line)
    failures = []
    if result.returncode != 0:
        failures.append("exit code %d" % result.returncode)
    if not re.search(r"ERROR SUMMARY: 0 errors from 0 contexts", log):
        failures.append("memcheck reported errors")
    timed = re.findall(rb"kilocycles for \d+ lines, (\d+) bytes\r\n", result.stdout)
    if timed != [str(size).encode()] * 4 or not result.stdout.endswith(b"Hit any key\r\n"):
        failures.append("the report is incomplete")
    if failures:
        print("valgrind_test: " + "; ".join(failures), file=sys.stderr)
        print(log, file=sys.stderr)
        sys.stdout.flush()
        sys.stdout.buffer.write(result.stdout)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
