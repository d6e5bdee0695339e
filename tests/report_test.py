#!/usr/bin/env python3
"""The whole run of linebench, end to end: the report byte for byte, the timed section's counts on
small generated samples, and every way a bad command line or sample is refused.

Only the code sizes and the kilocycles are matched by pattern; the processor line is worked out
here from /proc/cpuinfo, and each contestant's line count from its counting rule.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None  # set in main: --binary, --nm, --emulator

ROUTINES = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]

CORRECTNESS = (
    b"\r\nTests for correctness - 100 / 100 lines expected,\r\nfirst string 5-byte misaligned:\r\n"
    b"Oren Vastik=\t--- / --- (throws exception)\r\n"
    b"qx1994=      \t100 / 100 lines\r\n"
    b"Ravik=      \t--- / 102 lines\r\n"
    b"RienDeNeuf=\t100 / 100 lines\r\n"
    b"\n"
)

CODE_SIZE_LABELS = [b"Oren Vastik =       ", b"getlinesQX =         ", b"getlines Ravik =",
                    b"CompteurLignes ="]

TIMING_LABELS = [b"orenv_CountFileLines (Oren Vastik):", b"getlinesQX: (qx1994)",
                 b"getlines (Ravik):", b"CompteurLignes: (RienDeNeuf)"]

CAPACITY = 1000000


def cpu_line():
    """The processor line as this machine's kernel reports the same CPUID data."""
    with open("/proc/cpuinfo") as info:
        text = info.read()
    brand = re.search(r"^model name\s*: ?(.*)$", text, re.M).group(1)
    flags = re.search(r"^flags\s*: (.*)$", text, re.M).group(1).split()
    level = sum(f in flags for f in ("sse", "sse2", "pni", "ssse3"))
    return brand, level


def cpu_line_pattern():
    brand, level = cpu_line()
    # The kernel trims the blanks some processors pad their brand text with; the report keeps them.
    pattern = rb" *" + re.escape(brand.encode()) + rb" *"
    if level:
        pattern += re.escape(b" (SSE%d)" % level)
    return pattern


def expected_counts(data):
    """Each contestant's count on data loaded into the zeroed, aligned sample buffer."""
    padded = data + bytes(2048)
    blocks = (len(data) >> 11) + ((len(data) >> 10) & 1)
    lf_in_blocks = padded[: blocks * 2048].count(b"\n")
    # The byte before the buffer and every byte after the data are zero, and the start is
    # aligned, so the three CR LF rules agree on the plain count.
    crlf = data.count(b"\r\n")
    return [lf_in_blocks, crlf, crlf, crlf]


def report_pattern(header, counts, size, notice=b""):
    """The whole report as a regular expression: literal text, with code sizes and kilocycles
    left open as (\\d+)."""
    p = cpu_line_pattern() + re.escape(CORRECTNESS)
    p += re.escape(b"Codesizes: \r\n")
    for label in CODE_SIZE_LABELS:
        p += re.escape(label + b"\t") + rb"(\d+)" + re.escape(b"\r\n")
    p += re.escape(b"\n" + notice + b"Counting lines of " + header + b":\r\n\n")
    for label, count in zip(TIMING_LABELS, counts):
        p += re.escape(label + b"\r\n") + rb"\d+" + re.escape(
            b"\tkilocycles for %d lines, %d bytes\r\n\n" % (count, size))
    p += re.escape(b"Hit any key\r\n")
    return p


def run(*args):
    command = ([ARGS.emulator] if ARGS.emulator else []) + [ARGS.binary, *args]
    with open(os.devnull, "rb") as devnull:
        return subprocess.run(command, stdin=devnull, capture_output=True, timeout=300)


def crlf_text(lines, width_step=7):
    return b"".join(b"x" * ((i * width_step) % 90) + b"\r\n" for i in range(lines))


class Report(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-report-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def sample(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_whole_report_on_named_samples(self):
        cases = {
            "crlf text, size a multiple of 16": crlf_text(100),
            "crlf text with a partial last block": crlf_text(3001) + b"tail",
            "bare LF and lone CR mixed in": b"a\nb\r\nc\rd\r\r\n\n\r" * 700 + b"\r",
            "empty file": b"",
        }
        for what, data in cases.items():
            with self.subTest(what):
                path = self.sample("sample.txt", data)
                result = run(path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                pattern = report_pattern(path.encode(), expected_counts(data), len(data))
                self.assertRegex(result.stdout, b"^" + pattern + b"$")

    def test_builtin_sample_when_the_default_file_is_missing(self):
        if os.path.exists("/kovrel/include/winextra.inc"):
            self.skipTest("the default sample exists on this machine")
        result = run()
        self.assertEqual(result.returncode, 0, result.stderr)
        notice = (b"Sample /kovrel/include/winextra.inc not found: "
                  b"timing the built-in sample instead.\r\n")
        # The built-in sample's counts are its own: match them by pattern, but all three CR LF
        # counters must agree on it and the byte count is fixed.
        pattern = report_pattern(b"the built-in sample", [0] * 4, 999000, notice)
        pattern = pattern.replace(re.escape(b"for 0 lines"), rb"for (\d+) lines")
        match = re.fullmatch(pattern, result.stdout)
        self.assertIsNotNone(match, result.stdout)
        line_counts = match.groups()[4:]  # after the four code sizes
        crlf_counts = set(line_counts[1:])
        self.assertEqual(len(crlf_counts), 1, line_counts)

    def test_code_sizes_equal_the_symbol_sizes_in_the_binary(self):
        if not ARGS.nm or ARGS.emulator:
            self.skipTest("symbol sizes are read from the native ELF binary")
        listing = subprocess.run([ARGS.nm, "--print-size", "--defined-only", ARGS.binary],
                                 capture_output=True, text=True, check=True).stdout
        sizes = {}
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[3] in ROUTINES:
                sizes[parts[3]] = int(parts[1], 16)
        result = run(self.sample("s.txt", b"\r\n"))
        printed = re.search(rb"Codesizes: \r\n" + rb"".join(
            re.escape(label + b"\t") + rb"(\d+)\r\n" for label in CODE_SIZE_LABELS),
            result.stdout)
        self.assertIsNotNone(printed, result.stdout)
        self.assertEqual([int(s) for s in printed.groups()], [sizes[r] for r in ROUTINES])


class BadInput(unittest.TestCase):
    """Refused command lines and samples: the exit code, the message, and that nothing was timed;
    beside them the two samples at the limits that must still be timed (empty, exactly full)."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-bad-")

    def tearDown(self):
        for root, dirs, files in os.walk(self.dir):
            for name in files:
                os.chmod(os.path.join(root, name), stat.S_IRUSR | stat.S_IWUSR)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name, data=None, mode=None):
        path = os.path.join(self.dir, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def test_bad_input_matrix(self):
        """Each row: the arguments, the exit code, the first line on standard error (None: none),
        whether the usage follows it, and the byte count timed (None: nothing may be timed)."""
        capacity_text = self.path("capacity.txt", b"\r\n" * (CAPACITY // 2))
        cases = [
            ("missing file", [self.path("absent.txt")], 1, "no such file", False, None),
            ("directory", [self.dir], 1, "not a regular file", False, None),
            ("over the capacity", [self.path("big.txt", b"\r\n" * (CAPACITY // 2) + b"x")], 1,
             "larger than the 1000000-byte sample buffer", False, None),
            ("exactly the capacity", [capacity_text], 0, None, False, CAPACITY),
            ("empty file", [self.path("empty.txt", b"")], 0, None, False, 0),
            ("two arguments", ["a.txt", "b.txt"], 2,
             "The following argument was not expected: b.txt", True, None),
            ("unknown option", ["--frobnicate"], 2,
             "The following argument was not expected: --frobnicate", True, None),
            ("unknown short option", ["-x"], 2,
             "The following argument was not expected: -x", True, None),
        ]
        if os.geteuid() != 0:
            cases.append(("no read permission", [self.path("locked.txt", b"\r\n", 0)], 1,
                          "permission denied", False, None))
        else:
            print("report_test: skipping the unreadable-file case: root reads any file",
                  file=sys.stderr)
        for what, args, code, message, usage, timed in cases:
            with self.subTest(what):
                result = run(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                if message is None:
                    self.assertEqual(result.stderr, b"")
                elif usage:
                    first, _, rest = result.stderr.partition(b"\r\n")
                    self.assertEqual(first, b"linebench: " + message.encode())
                    self.assertIn(b"\r\nUsage: linebench [OPTIONS] [SAMPLE]\r\n", rest)
                else:  # a sample that cannot be used: one line naming it and the reason
                    self.assertEqual(result.stderr, b"linebench: sample " + args[0].encode() +
                                     b": " + message.encode() + b"\r\n")
                self.assert_timed(result.stdout, args, code, timed)

    def assert_timed(self, stdout, args, code, timed):
        """What was timed: nothing at all for a usage error, nothing but the report around the
        timed section for a refused sample, and every contestant for an accepted one."""
        if code == 2:
            self.assertEqual(stdout, b"", "nothing of the report is printed")
            return
        self.assertTrue(stdout.endswith(b"Hit any key\r\n"), stdout)
        lines = re.findall(rb"kilocycles for (\d+) lines, (\d+) bytes\r\n", stdout)
        if timed is None:
            self.assertNotIn(b"Counting lines of", stdout)
            self.assertEqual(lines, [])
            return
        with open(args[0], "rb") as f:
            counts = expected_counts(f.read())
        self.assertIn(b"Counting lines of " + args[0].encode() + b":\r\n", stdout)
        self.assertEqual(lines, [(b"%d" % c, b"%d" % timed) for c in counts])

    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage:", result.stdout)
        self.assertIn(b"SAMPLE", result.stdout)
        self.assertEqual(result.stderr, b"")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--nm", default="")
    parser.add_argument("--emulator", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
