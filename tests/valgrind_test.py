#!/usr/bin/env python3
"""linebench under valgrind's memcheck: the default run, the run with every option, and the runs
that end in an error, each on a small generated sample.

Any memory error or definitely lost block fails the test, and so does a run that ends with another
exit code than its row expects, or a full run that stops short of its report, so a clean summary
always comes from a run that went the whole way it was meant to. The sample is 3500 bytes: not a
multiple of 16, and with a remainder over 1024 after the whole 2048-byte blocks, so the counters'
reads past the data and every tail path take part.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def sample_text(size):
    lines, i = [], 0
    while sum(map(len, lines)) < size:
        lines.append(b"    " * (i % 3) + b"x" * ((i * 13) % 70) + b"\r\n")
        i += 1
    return b"".join(lines)[:size]


def memcheck(valgrind, binary, args):
    """One run of binary with args under memcheck, with no terminal; its completed process."""
    command = [valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
               "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
               "--track-origins=yes", binary, *args]
    with open(os.devnull, "rb") as devnull:  # no terminal: the key wait returns at once
        return subprocess.run(command, stdin=devnull, capture_output=True, timeout=900)


def full_report(size, rows):
    """A check that the report has `rows` routine rows, each timed on the sample or (a peer whose
    instructions this processor lacks) not run, and reached the prompt: the designed rows name the
    sample's size; with options, the table's rows lie between its heading and its legend."""
    def check(result):
        out = result.stdout
        if b"kcycles" in out:
            start = out.index(b"\nroutine ") + 1
            table = out[start:out.index(b"\r\nkcycles: ", start)].split(b"\r\n")[1:]
            named = [line for line in table if re.match(rb"\w+ ", line) and b"Peers," not in line]
            not_run = sum(1 for line in named if b" not run: " in line)
            return (len(named) == rows and len(named) - not_run >= 4 and
                    out.endswith(b"Hit any key\r\n"))
        timed = re.findall(rb"kilocycles for \d+ (?:lines|loads), (\d+) bytes", out)
        not_run = out.count(b"\r\nnot run: ")
        return (len(timed) + not_run == rows and len(timed) >= 4 and
                set(timed) == {str(size).encode()} and out.endswith(b"Hit any key\r\n"))
    return check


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
        out = lambda name: os.path.join(scratch, name)
        missing = out("absent.txt")
        # AVX-512 is beyond valgrind, whose CPUID hides it: those peers' rows say "not run". With
        # --peers the rows are the 4 contestants and the 10 peers.
        runs = [
            # what, the arguments, the exit code, what else must hold
            ("default run", [path], 0, full_report(size, 4)),
            ("every option", ["--peers", "--repeat", "2", "--json", out("run.json"), "--svg",
                              out("run.svg"), path], 0,
             lambda r: full_report(size, 14)(r) and os.path.getsize(out("run.json")) > 0 and
             os.path.getsize(out("run.svg")) > 0),
            ("sample missing, files still written",
             ["--peers", "--json", out("error.json"), "--svg", out("error.svg"), missing], 1,
             lambda r: b"no such file" in r.stderr and os.path.getsize(out("error.json")) > 0 and
             os.path.getsize(out("error.svg")) > 0),
            ("usage error", ["--repeat", "0", path], 2, lambda r: b"--repeat" in r.stderr),
            ("output file that cannot be opened", ["--svg", scratch, path], 2,
             lambda r: b"cannot be written" in r.stderr),
            ("output file that fails at the write", ["--json", "/dev/full", path], 1,
             lambda r: b"No space left on device" in r.stderr),
            ("help", ["--help"], 0, lambda r: b"--peers" in r.stdout),
        ]
        # Each run is single-threaded and mostly waits on valgrind's translation: a few at once.
        with ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda run: memcheck(args.valgrind, args.binary, run[1]),
                                    runs))

        failed = False
        for (what, _, code, holds), result in zip(runs, results):
            log = result.stderr.decode(errors="replace")
            summary = [line for line in log.splitlines()
                       if re.search(r"ERROR SUMMARY|definitely lost|in use at exit", line)]
            print("%s: %s" % (what, "; ".join(s.split("== ", 1)[-1] for s in summary)))
            failures = []
            if result.returncode != code:
                failures.append("exit code %d, not %d" % (result.returncode, code))
            if not re.search(r"ERROR SUMMARY: 0 errors from 0 contexts", log):
                failures.append("memcheck reported errors")
            if not holds(result):
                failures.append("the run did not go the whole way")
            if failures:
                failed = True
                print("valgrind_test: %s: %s" % (what, "; ".join(failures)), file=sys.stderr)
                print(log, file=sys.stderr)
                sys.stdout.flush()
                sys.stdout.buffer.write(result.stdout)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
