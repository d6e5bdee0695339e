#!/usr/bin/env python3
"""An interrupted linebench leaves nothing behind: a real SIGINT or SIGTERM in the middle of a run
of fresh processes or of the sweep ends the children, removes every temporary file the run made
(in a TMPDIR of the test's own, so that anything left is the run's), clears the progress line and
exits with the documented code; an output file is then the previous one, or absent when there was
none, and no part of one is left beside it.

The signal is sent once the run has shown that it is in the middle: a child's temporary files
exist, or the sweep has printed its plan. The progress line is drawn only on a terminal, so
standard error is a pseudo-terminal whose bytes the test reads.
"""
import argparse
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None  # set in main: --binary

DEADLINE = 120  # seconds for anything that must happen; only a hung run comes near it
PREVIOUS = b'{"previous": "run"}\n'


class Interrupted(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-interrupt-test-")
        self.tmp = os.path.join(self.dir, "tmp")
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.tmp)
        os.mkdir(self.work)

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir], check=False)

    def start(self, args):
        """Starts the run in its own session, its standard error on a pseudo-terminal; returns the
        process and the terminal's master side."""
        master, slave = pty.openpty()
        env = dict(os.environ, TMPDIR=self.tmp)
        process = subprocess.Popen([ARGS.binary, *args], cwd=self.work, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=slave, start_new_session=True)
        os.close(slave)
        return process, master

    def read_until(self, process, master, ready):
        """Collects what the run writes until ready(stdout, stderr, tmp names) holds; returns both
        streams so far. Fails if the run ends first."""
        out, err = b"", b""
        deadline = time.monotonic() + DEADLINE
        while not ready(out, err, os.listdir(self.tmp)):
            self.assertIsNone(process.poll(), "the run ended before the test could interrupt it:\n"
                              + err.decode(errors="replace"))
            self.assertLess(time.monotonic(), deadline, "the run never reached its middle")
            readable, _, _ = select.select([process.stdout, master], [], [], 0.05)
            if process.stdout in readable:
                out += os.read(process.stdout.fileno(), 65536)
            if master in readable:
                err += os.read(master, 65536)
        return out, err

    def finish(self, process, master, err):
        """Waits for the run's end; returns its exit code and all it wrote on standard error."""
        self.out, _ = process.communicate(timeout=DEADLINE)
        while True:
            try:
                readable, _, _ = select.select([master], [], [], 0.2)
                if not readable:
                    break
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side has closed
                break
            if not chunk:
                break
            err += chunk
        os.close(master)
        return process.returncode, err

    def check_clean(self, pid, outputs):
        left = [name for name in os.listdir(self.tmp) if name.startswith(f"linebench-{pid}-")]
        self.assertEqual(left, [], "temporary files of the run left behind")
        self.assertEqual(os.listdir(self.tmp), [], "nothing else left in TMPDIR either")
        for name, before in outputs.items():
            path = os.path.join(self.work, name)
            if before is None:
                self.assertFalse(os.path.exists(path), f"a new {name} of an interrupted run")
            else:
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before, f"the previous {name} is kept whole")
        parts = [n for n in os.listdir(self.work) if ".linebench-" in n]
        self.assertEqual(parts, [], "a part of an output file left beside it")
        # No child outlives the run: none runs from a copy in the run's TMPDIR.
        alive = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if self.tmp.encode() in f.read():
                        alive.append(entry)
            except OSError:
                continue
        self.assertEqual(alive, [], "a child of the run still runs")

    def test_an_interrupt_leaves_the_previous_files_or_none(self):
        """Each row: what, the run's arguments, when it is in its middle, the signal, whether the
        whole process group gets it (as a terminal's Ctrl-C does) or the parent alone, and the
        exit code."""
        def children_started(out, err, names):
            return any(n.endswith(".err") for n in names)

        def sweep_planned(out, err, names):
            return b"Sweeping " in out

        def rounds_shown(out, err, names):
            return b"round " in err

        processes = ["--processes", "5", "--repeat", "3", "--json", "out.json", "--csv", "new.csv"]
        sweep = ["--sweep", "--repeat", "5", "--json", "out.json", "--csv", "new.csv"]
        cases = [
            ("Ctrl-C during --processes", processes, children_started, signal.SIGINT, True, 130),
            ("SIGINT to the parent alone during --processes", processes, children_started,
             signal.SIGINT, False, 130),
            ("SIGTERM during --processes", processes, children_started, signal.SIGTERM, False,
             143),
            ("SIGTERM during --repeat", ["--repeat", "1000", "--json", "out.json", "--csv",
                                         "new.csv"], rounds_shown, signal.SIGTERM, False, 143),
            ("Ctrl-C during --sweep", sweep, sweep_planned, signal.SIGINT, True, 130),
            ("SIGTERM during --sweep", sweep, sweep_planned, signal.SIGTERM, False, 143),
        ]
        for what, args, ready, signo, group, code in cases:
            with self.subTest(what):
                with open(os.path.join(self.work, "out.json"), "wb") as f:
                    f.write(PREVIOUS)
                process, master = self.start(args)
                _, err = self.read_until(process, master, ready)
                if group:
                    os.killpg(process.pid, signo)
                else:
                    os.kill(process.pid, signo)
                returncode, err = self.finish(process, master, err)
                self.assertEqual(returncode, code, err.decode(errors="replace"))
                self.assertIn(b"linebench: interrupted", err)
                self.check_clean(process.pid, {"out.json": PREVIOUS, "new.csv": None})
                if args is sweep:
                    # Ended where it was, not after the sweep: no fit was printed.
                    self.assertNotIn(b"regime", self.out)
                else:
                    self.assertNotIn(b"kilocycles", self.out, "ended where it was: no rows")
                    # The progress line was drawn, then blanked before the message.
                    before = err[:err.index(b"linebench: interrupted")]
                    self.assertRegex(before, rb"(process|round) ")
                    self.assertRegex(before, rb"\r +\r(?:\^C)?$")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
