#!/usr/bin/env python3
"""The whole run of linebench, end to end: the report byte for byte, the timed section's counts on
small generated samples, every way a bad command line or sample is refused, and the Windows
build's key wait in a Wine console.

Only the code sizes and the kilocycles are matched by pattern; the processor line is worked out
here from /proc/cpuinfo, and each contestant's line count from its counting rule.

The same tests run the Windows build under Wine (--emulator wine), against the same expected
report. There every file is named to the program as a Windows user would name it: the drive that
Wine maps to / (Z: by default), then the path with backslashes. The messages then name the file in
that form, as they would on Windows.
"""
import argparse
import os
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None  # set in main: --binary, --nm, --objdump, --emulator
WINDOWS = False  # the binary is a Windows program (set in main)
WINDOWS_ROOT = ""  # how the Windows program names the Unix root, e.g. "Z:\\"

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


# What every usage error ends with, after its one-line message.
TRY_HELP = b"Try 'linebench --help' for more information.\r\n"


def assert_usage_error(test, result, message):
    """A refused command line: exit code 2, nothing of the report, and on standard error exactly
    the message (a pattern) and the pointer to --help."""
    test.assertEqual(result.returncode, 2, result.stderr)
    test.assertEqual(result.stdout, b"", "nothing of the report is printed")
    test.assertRegex(result.stderr,
                     b"^linebench: " + message + b"\r\n" + re.escape(TRY_HELP) + rb"\Z")


def target_path(path):
    """A file's name as the program under test takes it: the Unix path itself, or its Windows
    form."""
    return WINDOWS_ROOT + path[1:].replace("/", "\\") if WINDOWS else path


def program_bytes(path):
    """A path's bytes as the program under test prints them: the Unix file name's bytes, or on
    Windows the ANSI code page's (Wine's is Windows-1252 here), which the C runtime's argv has."""
    return path.encode("cp1252") if WINDOWS else os.fsencode(path)


def crlf_text(lines, width_step=7):
    return b"".join(b"x" * ((i * width_step) % 90) + b"\r\n" for i in range(lines))


class Report(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-report-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def sample(self, name, data, mode=None):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def test_whole_report_on_named_samples(self):
        read_only = stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH
        cases = [
            # what, the file's name, the sample, its mode, its name as the program gets it
            ("crlf text, size a multiple of 16", "sample.txt", crlf_text(100), None, target_path),
            ("crlf text with a partial last block", "partial.txt", crlf_text(3001) + b"tail",
             None, target_path),
            ("bare LF and lone CR mixed in", "mixed.txt", b"a\nb\r\nc\rd\r\r\n\n\r" * 700 + b"\r",
             None, target_path),
            ("empty file", "empty.txt", b"", None, target_path),
            # Opened for reading only: asking for write access as well fails on such a file.
            ("read-only file", "read-only.txt", crlf_text(50), read_only, target_path),
            # On Windows "/dir/file" is a path from the root of the current drive (under Wine the
            # one that maps /, while the working directory is outside the Wine prefix), not an
            # option.
            ("path starting with a slash", "slash.txt", crlf_text(20), None, lambda path: path),
            # Bytes from 0x80 up in the header line, which the report prints whole.
            ("name with non-ASCII letters", "s\u00e4mple-caf\u00e9.txt", crlf_text(30), None,
             target_path),
        ]
        if WINDOWS and os.geteuid() == 0:
            print("report_test: as root, Wine opens a read-only file for writing too, so the "
                  "read-only case cannot catch a request for write access", file=sys.stderr)
        for what, file_name, data, mode, name in cases:
            with self.subTest(what):
                path = name(self.sample(file_name, data, mode))
                result = run(path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                pattern = report_pattern(program_bytes(path), expected_counts(data), len(data))
                self.assertRegex(result.stdout, b"^" + pattern + b"$")

    def test_sample_that_another_reader_holds_open(self):
        # The sample is also the run's standard input, so another handle has it open for reading
        # while linebench opens it: an open that shares nothing with other readers fails then.
        data = crlf_text(40)
        path = target_path(self.sample("held.txt", data))
        if WINDOWS:
            # Through Wine's cmd, whose redirection opens the file as a Windows handle, with
            # sharing that Wine enforces (a Unix descriptor handed to wine has none).
            command = [ARGS.emulator, "cmd", "/c", "%s %s < %s" % (
                os.path.basename(ARGS.binary), path, path)]
            result = subprocess.run(command, cwd=os.path.dirname(os.path.abspath(ARGS.binary)),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        else:
            with open(path, "rb") as held:
                result = subprocess.run([ARGS.binary, path], stdin=held, capture_output=True,
                                        timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        pattern = report_pattern(path.encode(), expected_counts(data), len(data))
        self.assertRegex(result.stdout, b"^" + pattern + b"$")

    def test_output_reaches_a_pipe_byte_for_byte(self):
        # With a C runtime's text mode in the way, "\n" would reach the pipe as "\r\n" and "\r\n"
        # as "\r\r\n".
        result = run(target_path(self.sample("s.txt", crlf_text(10))))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"\r\r", result.stdout)
        # The lone LFs: one after each of the correctness, code-size and sample header lines, and
        # one after each timing row.
        self.assertEqual(result.stdout.count(b"\n") - result.stdout.count(b"\r\n"),
                         3 + len(TIMING_LABELS),
                         result.stdout)

    def test_builtin_sample_when_the_default_file_is_missing(self):
        # On Windows the default path is from the root of the current drive, which under Wine is
        # the drive that maps / while the working directory is outside the Wine prefix.
        if os.path.exists("/kovrel/include/winextra.inc"):
            self.skipTest("the default sample exists on this machine")
        result = run()
        self.assertEqual(result.returncode, 0, result.stderr)
        default = b"\\kovrel\\include\\winextra.inc" if WINDOWS else b"/kovrel/include/winextra.inc"
        notice = b"Sample " + default + b" not found: timing the built-in sample instead.\r\n"
        # The built-in sample's counts are its own: match them by pattern, but all three CR LF
        # counters must agree on it and the byte count is fixed.
        pattern = report_pattern(b"the built-in sample", [0] * len(TIMING_LABELS), 999000, notice)
        pattern = pattern.replace(re.escape(b"for 0 lines"), rb"for (\d+) lines")
        match = re.fullmatch(pattern, result.stdout)
        self.assertIsNotNone(match, result.stdout)
        line_counts = match.groups()[len(CODE_SIZE_LABELS):]  # after the code sizes
        crlf_counts = set(line_counts[1:])
        self.assertEqual(len(crlf_counts), 1, line_counts)

    def test_code_sizes_equal_the_routine_sizes_in_the_binary(self):
        if not ARGS.nm or (WINDOWS and not ARGS.objdump):
            self.skipTest("no nm (and for a Windows binary, no objdump) to read the binary with")
        sizes = routine_sizes_in_binary()
        result = run(target_path(self.sample("s.txt", b"\r\n")))
        printed = re.search(rb"Codesizes: \r\n" + rb"".join(
            re.escape(label + b"\t") + rb"(\d+)\r\n" for label in CODE_SIZE_LABELS),
            result.stdout)
        self.assertIsNotNone(printed, result.stdout)
        self.assertEqual([int(s) for s in printed.groups()], [sizes.get(r) for r in ROUTINES])


def routine_sizes_in_binary():
    """Each routine's size in the linked binary, read otherwise than the build measures it.

    ELF: the symbol sizes nm reports. COFF symbols have no size, and the linker pads each routine
    to 16 bytes, so the distance to the next symbol is too large; the routine's unwind entry (FDE)
    in .eh_frame covers exactly its code, from its address on.
    """
    if not WINDOWS:
        listing = subprocess.run([ARGS.nm, "--print-size", "--defined-only", ARGS.binary],
                                 capture_output=True, text=True, check=True).stdout
        sizes = {}
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[3] in ROUTINES:
                sizes[parts[3]] = int(parts[1], 16)
        return sizes
    listing = subprocess.run([ARGS.nm, "--defined-only", ARGS.binary],
                             capture_output=True, text=True, check=True).stdout
    address = {}
    for line in listing.splitlines():
        parts = line.split()
        # 32-bit Windows C names carry a leading underscore.
        if len(parts) == 3 and parts[2].startswith("_") and parts[2][1:] in ROUTINES:
            address[int(parts[0], 16)] = parts[2][1:]
    frames = subprocess.run([ARGS.objdump, "--dwarf=frames", ARGS.binary],
                            capture_output=True, text=True, check=True).stdout
    sizes = {}
    for begin, end in re.findall(r" FDE cie=\w+ pc=([0-9a-f]+)\.\.([0-9a-f]+)", frames):
        if int(begin, 16) in address:
            sizes[address[int(begin, 16)]] = int(end, 16) - int(begin, 16)
    return sizes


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

    def sparse(self, name, size):
        path = self.path(name, b"")
        os.truncate(path, size)
        return path

    def test_bad_input_matrix(self):
        """Each row: the arguments, the exit code, the reason on standard error (None: nothing
        there), and the sample that must be timed, as a host path (None: nothing may be timed).
        Sample arguments are named as the program under test takes them."""
        # The designed buffer's refusal names the file's size and what times a larger one: any
        # option, up to 1 GiB natively and 256 MiB in the 32-bit Windows build.
        too_large = ("%d bytes, larger than the 1000000-byte sample buffer of the designed run; any "
                     "option times a sample of up to %d bytes, e.g. --repeat 1")
        largest = (256 << 20) if WINDOWS else (1 << 30)
        capacity_text = self.path("capacity.txt", b"\r\n" * (CAPACITY // 2))
        empty = self.path("empty.txt", b"")
        cases = [
            ("missing file", [target_path(self.path("absent.txt"))], 1, "no such file", None),
            ("directory", [target_path(self.dir)], 1, "not a regular file", None),
            ("device", ["NUL" if WINDOWS else "/dev/null"], 1, "not a regular file", None),
            ("over the capacity",
             [target_path(self.path("big.txt", b"\r\n" * (CAPACITY // 2) + b"x"))], 1,
             too_large % (CAPACITY + 1, largest), None),
            # Its size's low 32 bits say 2 bytes.
            ("over 4 GiB", [target_path(self.sparse("huge.txt", (1 << 32) + 2))], 1,
             too_large % ((1 << 32) + 2, largest), None),
            ("exactly the capacity", [target_path(capacity_text)], 0, None, capacity_text),
            ("empty file", [target_path(empty)], 0, None, empty),
        ]
        if not WINDOWS and os.path.isfile("/proc/cpuinfo"):
            # procfs reports a size of 0 for a file that holds text: timing 0 bytes of it would be
            # a silent wrong figure.
            cases.append(("holds more than its reported size", ["/proc/cpuinfo"], 1,
                          "holds more bytes than its reported size of 0", None))
        # Root reads any file: as root, the unreadable file is tried by an unprivileged user.
        runners = {}
        unprivileged, why_not = self.unprivileged_runner()
        if unprivileged is not None:
            cases.append(("no read permission", [target_path(self.path("locked.txt", b"\r\n", 0))],
                          1, "permission denied", None))
            runners["no read permission"] = unprivileged
        else:
            print("report_test: skipping the unreadable-file case: " + why_not, file=sys.stderr)
        for what, args, code, message, timed in cases:
            with self.subTest(what):
                result = runners.get(what, run)(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                if message is None:
                    self.assertEqual(result.stderr, b"")
                else:  # a sample that cannot be used: one line naming it and the reason
                    self.assertEqual(result.stderr, b"linebench: sample " + args[0].encode() +
                                     b": " + message.encode() + b"\r\n")
                self.assert_timed(result.stdout, args, timed)

    def test_usage_errors(self):
        """Command lines the designed run refuses: more than one SAMPLE, and options it does not
        know (options_test.py has the refusals of the options it knows)."""
        cases = [
            ("two arguments", ["a.txt", "b.txt"], b"b.txt"),
            ("unknown option", ["--frobnicate"], b"--frobnicate"),
            ("unknown short option", ["-x"], b"-x"),
        ]
        for what, args, unexpected in cases:
            with self.subTest(what):
                assert_usage_error(self, run(*args), re.escape(
                    b"The following argument was not expected: " + unexpected))

    def unprivileged_runner(self):
        """How to run the program as a user that root's file permissions bind: run itself when
        not root; as root, a copy of it in this test's directory (made world-readable) run by
        setpriv as nobody, and under Wine in a Wine prefix of nobody's own. (None, the reason)
        when neither can be done."""
        if os.geteuid() != 0:
            return run, ""
        os.chmod(self.dir, 0o755)
        copy = os.path.join(self.dir, os.path.basename(ARGS.binary))
        shutil.copy2(ARGS.binary, copy)
        as_nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        command = as_nobody + [copy]
        if WINDOWS:
            home = os.path.join(self.dir, "home")
            os.mkdir(home)
            os.chown(home, 65534, 65534)
            as_nobody += ["env", "HOME=" + home, "WINEPREFIX=" + os.path.join(home, "prefix"),
                          "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="]
            command = as_nobody + [ARGS.emulator, copy]

        def run_as_nobody(*args):
            try:
                with open(os.devnull, "rb") as devnull:
                    return subprocess.run(command + list(args), stdin=devnull,
                                          capture_output=True, timeout=300)
            finally:
                if WINDOWS:  # nobody's Wine server, ended while its prefix is still there
                    subprocess.run(as_nobody + ["wineserver", "-k"], capture_output=True)

        try:
            probe = run_as_nobody("--help")  # under Wine this makes nobody's prefix, once
        except OSError as error:
            return None, "as root, and setpriv cannot be run (%s)" % error
        if probe.returncode != 0:
            return None, "as root, and setpriv cannot run it as nobody: %s" % (
                probe.stderr.decode(errors="replace").strip())
        return run_as_nobody, ""

    def assert_timed(self, stdout, args, timed):
        """What was timed: nothing but the report around the timed section for a refused sample,
        and every contestant on the file timed for an accepted one."""
        self.assertTrue(stdout.endswith(b"Hit any key\r\n"), stdout)
        lines = re.findall(rb"kilocycles for (\d+) lines, (\d+) bytes\r\n", stdout)
        if timed is None:
            self.assertNotIn(b"Counting lines of", stdout)
            self.assertEqual(lines, [])
            return
        with open(timed, "rb") as f:
            data = f.read()
        self.assertIn(b"Counting lines of " + args[0].encode() + b":\r\n", stdout)
        self.assertEqual(lines, [(b"%d" % c, b"%d" % len(data)) for c in expected_counts(data)])

    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage:", result.stdout)
        self.assertIn(b"SAMPLE", result.stdout)
        self.assertEqual(result.stderr, b"")


class ConsoleKeyWait(unittest.TestCase):
    """The final key wait of the Windows build in a console that Wine feeds from a Unix terminal
    (a pty here): keys typed before the prompt are discarded, a key typed at the prompt ends the
    run. Keys reach such a console only when it is asked for them the right way.

    The early key is typed as soon as the run's first section shows, long before the prompt (the
    sample makes the timed section last). Wine's console reads its terminal at its own pace, so a
    run where the early key still ended the wait is retried; one where it always does fails. A
    fixed pause is used only to see that a run keeps waiting; a slow machine can make that check
    weaker, never make it fail.
    """

    DEADLINE = 120  # seconds for anything that must happen; only a hung run comes near it
    ATTEMPTS = 3

    def setUp(self):
        if not WINDOWS:
            self.skipTest("the console of Wine: Windows build only")
        self.dir = tempfile.mkdtemp(prefix="linebench-keys-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def read_until(self, master, proc, pattern, output):
        """Reads the terminal into output until pattern shows in its text (escape sequences
        dropped); False when the run ends or the deadline passes first."""
        deadline = time.monotonic() + self.DEADLINE
        while time.monotonic() < deadline:
            text = re.sub(rb"\x1b\[1C", b" ", output)
            if re.search(pattern, re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)):
                return True
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    output += os.read(master, 4096)
                except OSError:  # the slave side closed: the run has ended
                    return False
            elif proc.poll() is not None:
                return False
        return False

    def attempt(self, path):
        """One run: an early key, then the prompt. True when the run went on waiting and a key at
        the prompt ended it; False when the early key ended it."""
        master, slave = os.openpty()
        proc = subprocess.Popen([ARGS.emulator, ARGS.binary, target_path(path)], stdin=slave,
                                stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        try:
            output = bytearray()
            self.assertTrue(self.read_until(master, proc, rb"Tests for correctness", output),
                            bytes(output))
            os.write(master, b"a")  # long before the prompt
            self.assertTrue(self.read_until(master, proc, rb"Hit any key", output),
                            bytes(output))
            time.sleep(1.5)
            if proc.poll() is not None:
                return False
            # Under load, Wine's console can miss a key typed at the prompt for a while; a person
            # would press again, so the test does too, until the deadline.
            deadline = time.monotonic() + self.DEADLINE
            while proc.poll() is None and time.monotonic() < deadline:
                os.write(master, b"b")
                try:
                    proc.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass
            self.assertEqual(proc.wait(timeout=1), 0)
            return True
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)

    def test_no_wait_when_the_report_goes_to_a_file(self):
        # Standard input is a console that Wine makes of the terminal, but nobody would see the
        # prompt: the run ends at once, without a key, the report whole.
        data = crlf_text(20)
        path = os.path.join(self.dir, "sample.txt")
        with open(path, "wb") as f:
            f.write(data)
        master, slave = os.openpty()
        with open(os.path.join(self.dir, "report.txt"), "w+b") as out:
            proc = subprocess.Popen([ARGS.emulator, ARGS.binary, target_path(path)], stdin=slave,
                                    stdout=out, stderr=slave, start_new_session=True)
            os.close(slave)
            try:
                deadline = time.monotonic() + self.DEADLINE
                while proc.poll() is None and time.monotonic() < deadline:
                    ready, _, _ = select.select([master], [], [], 0.1)
                    if ready:  # keep what Wine writes to the terminal flowing
                        try:
                            os.read(master, 4096)
                        except OSError:
                            pass
                self.assertEqual(proc.poll(), 0, "the run ends without a key")
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                os.close(master)
            out.seek(0)
            report = out.read()
        pattern = report_pattern(program_bytes(target_path(path)), expected_counts(data), len(data))
        self.assertRegex(report, b"^" + pattern + b"$")

    def test_early_key_is_discarded_and_a_key_at_the_prompt_ends_the_run(self):
        path = os.path.join(self.dir, "sample.txt")
        with open(path, "wb") as f:
            f.write(crlf_text(20000))
        for attempt in range(self.ATTEMPTS):
            if self.attempt(path):
                return
            print("report_test: the key typed before the prompt ended the run; again",
                  file=sys.stderr)
        self.fail("the key typed before the prompt ended every run")


def parse_arguments():
    """Reads this suite's arguments into the module's globals; returns the rest, for unittest.
    Other suites that run linebench through these helpers call it too."""
    global ARGS, WINDOWS, WINDOWS_ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--nm", default="")
    parser.add_argument("--objdump", default="")
    parser.add_argument("--emulator", default="")
    ARGS, rest = parser.parse_known_args()
    with open(ARGS.binary, "rb") as binary:
        WINDOWS = binary.read(2) == b"MZ"
    if WINDOWS:
        # Wine's own name for /, so the tests need not assume which drive maps it.
        WINDOWS_ROOT = subprocess.run(["winepath", "-w", "/"], capture_output=True, text=True,
                                      check=True).stdout.strip()
    return rest


def main():
    unittest.main(argv=[sys.argv[0], *parse_arguments()], verbosity=2)


if __name__ == "__main__":
    main()
