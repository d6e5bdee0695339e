#!/usr/bin/env python3
"""linebench's final key wait, through a real pseudo-terminal.

The run's standard input, output and error are the slave side of a pty that is also its
controlling terminal, so typed control characters raise signals as they would for a user. The test
keeps the slave open itself, to read the terminal's mode after the run has ended. For Ctrl-Z the
run is a job of a small job-control shell (job_shell) that leads the pty's session, since the
kernel stops only a job that a shell could continue; the shell takes the terminal back and puts
its own mode on it as a real one does.

No step depends on timing to pass:
- the run's switch to the key wait shows on the terminal (canonical mode goes off), and the test
  polls for it before it types a key that must count (the wait discards earlier keys before it
  switches, so a key typed after the switch is never discarded);
- a key meant to come before the prompt is typed while the timed section runs, and the terminal's
  echo (still on then) proves where it landed: its echo precedes "Hit any key" in the output only
  if the terminal took it before the prompt was written. A run where the key landed later is
  retried.
A fixed pause is used only to see that a run keeps waiting; a slow machine can make that check
weaker, never make it fail.
"""
import argparse
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import report_test

ARGS = None  # set in main: --binary

PROMPT = b"Hit any key"
DEADLINE = 120  # seconds for anything that must happen; only a hung run comes near it
STILL_WAITING = 1.0  # seconds a run must keep waiting after a discarded key


def job_shell(control, status, command):
    """A shell's job control, in a process of its own that leads the pty's session: runs command
    as a foreground job in a process group of its own, so that Ctrl-Z stops it for real (the
    kernel does not stop a job that no shell could continue). On each stop it takes the terminal
    back, puts its own mode on it, with one setting changed as `stty` at the prompt would, and
    reports on status whether the job had given the terminal back the mode it was continued in
    (the starting mode, or after a stop the shell's own); one byte on control then continues the
    job in the foreground (fg). It exits with the job's exit code."""
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # so that it may take the terminal back
    starting_mode = termios.tcgetattr(0)
    given_mode = starting_mode  # the mode the job was started or last continued in
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execv(command[0], command)
    try:
        os.setpgid(pid, pid)
        os.tcsetpgrp(0, pid)
    except OSError:
        pass  # the job did both itself already and has run exec
    while True:
        _, code = os.waitpid(pid, os.WUNTRACED)
        if not os.WIFSTOPPED(code):
            os.write(status, b"exit\n")
            return os.waitstatus_to_exitcode(code) % 256
        mode_at_stop = termios.tcgetattr(0)
        os.tcsetpgrp(0, os.getpgrp())
        shell_mode = [*starting_mode[:3], starting_mode[3] ^ termios.ECHOK, *starting_mode[4:]]
        termios.tcsetattr(0, termios.TCSANOW, shell_mode)
        os.write(status, b"stopped %d\n" % (mode_at_stop == given_mode))
        given_mode = shell_mode
        os.read(control, 1)
        os.tcsetpgrp(0, pid)
        os.killpg(pid, signal.SIGCONT)


class Terminal:
    """One run of linebench on its own pty: directly as the session's leader, or as a job of
    job_shell (job_control); standard output can go to a file or a pipe instead (stdout), and
    environment adds to the run's environment."""

    def __init__(self, args, ignore_sigint=False, job_control=False, stdout=None,
                 environment=None):
        self.master, self.slave = os.openpty()
        self.initial_mode = termios.tcgetattr(self.slave)
        self.output = bytearray()
        command, fds = [ARGS.binary, *args], ()
        self.control = self.status = -1
        if job_control:
            control_read, self.control = os.pipe()
            self.status, status_write = os.pipe()
            fds = (control_read, status_write)
            command = [sys.executable, os.path.abspath(__file__), "--job-shell",
                       str(control_read), str(status_write), *command]

        def child_setup():  # runs in the child, after setsid: take the pty as controlling tty
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if ignore_sigint:
                signal.signal(signal.SIGINT, signal.SIG_IGN)

        self.process = subprocess.Popen(command, stdin=self.slave,
                                        stdout=self.slave if stdout is None else stdout,
                                        stderr=self.slave, start_new_session=True,
                                        preexec_fn=child_setup, pass_fds=fds,
                                        env={**os.environ, **(environment or {})})
        for fd in fds:
            os.close(fd)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master >= 0:
            os.close(self.master)
            os.close(self.slave)
            self.master = self.slave = -1
        for fd in (self.control, self.status):
            if fd >= 0:
                os.close(fd)
        self.control = self.status = -1

    def job_event(self):
        """The job shell's next report: "stopped 1" (the mode was given back), "stopped 0" or
        "exit"."""
        ready, _, _ = select.select([self.status], [], [], DEADLINE)
        if not ready:
            raise AssertionError("no stop or exit of the job (%s)" % self.state())
        return os.read(self.status, 64).decode().strip()

    def continue_job(self):
        os.write(self.control, b"f")

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            self.output += os.read(self.master, 65536)

    def read_until(self, text, start=0):
        """Reads the run's output until text appears in it at or after start; returns where it
        starts."""
        deadline = time.monotonic() + DEADLINE
        while text not in self.output[start:]:
            ended = self.process.poll() is not None
            if ended or time.monotonic() > deadline:
                self._read(0)
                if text in self.output[start:]:
                    break
                raise AssertionError("no %r in %r (%s)" % (text, bytes(self.output), self.state()))
            self._read(0.05)
        return self.output.index(text, start)

    def state(self):
        code = self.process.poll()
        return "still running" if code is None else "ended with %d" % code

    def mode(self):
        return termios.tcgetattr(self.slave)

    def wait_for_key_wait(self):
        """Returns once the run has put the terminal in its key-waiting mode."""
        deadline = time.monotonic() + DEADLINE
        while self.mode()[3] & termios.ICANON:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the run never switched the terminal to its key wait (%s)"
                                     % self.state())
            self._read(0.01)  # keep the output flowing while polling

    def type(self, keys):
        os.write(self.master, keys)

    def wait_exit(self):
        code = self.process.wait(timeout=DEADLINE)
        self._read(0)
        return code


class KeyWait(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-terminal-")
        self.small = self.sample("small.txt", b"line\r\n" * 10)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def sample(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start(self, sample, **options):
        terminal = Terminal([sample], **options)
        self.addCleanup(terminal.close)
        return terminal

    def assert_mode_restored(self, terminal):
        mode = terminal.mode()
        self.assertTrue(mode[3] & termios.ECHO, "echo is back on")
        self.assertTrue(mode[3] & termios.ICANON, "canonical mode is back on")
        self.assertEqual(mode, terminal.initial_mode)

    def test_key_typed_before_the_prompt_is_discarded(self):
        # The largest sample: its timed section lasts long enough to type during it.
        large = self.sample("large.txt", (b"x" * 98 + b"\r\n") * 10000)
        for attempt in range(5):
            terminal = self.start(large)
            terminal.read_until(b"Counting lines of")
            terminal.type(b"~")
            prompt = terminal.read_until(PROMPT)
            if b"~" in terminal.output[:prompt]:
                break  # echoed before the prompt: the terminal held the key before the wait
            print("terminal_test: the early key landed after the prompt; running again",
                  file=sys.stderr)
            terminal.close()
        else:
            self.fail("the key never landed before the prompt in 5 runs")

        terminal.wait_for_key_wait()
        time.sleep(STILL_WAITING)
        self.assertIsNone(terminal.process.poll(), "the early key must not end the wait")
        terminal.type(b"x")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_mode_restored(terminal)

    def test_key_typed_at_the_prompt_ends_the_run(self):
        terminal = self.start(self.small)
        prompt = terminal.read_until(PROMPT)
        terminal.wait_for_key_wait()
        terminal.type(b"k")
        self.assertEqual(terminal.wait_exit(), 0)
        after = bytes(terminal.output[prompt + len(PROMPT):])
        self.assertNotIn(b"k", after, "the key is read without echo")
        self.assertTrue(after.endswith(b"\n"), "a line end follows the key")
        self.assert_mode_restored(terminal)

    def test_stop_and_continue_during_the_wait(self):
        # Ctrl-Z at the prompt, then fg: the run gives the terminal its mode back before it stops,
        # takes the mode the shell left as the one to give back at the end, discards a key typed
        # while it was stopped, and ends on one key.
        terminal = self.start(self.small, job_control=True)
        terminal.read_until(PROMPT)
        terminal.wait_for_key_wait()
        terminal.type(b"\x1a")
        self.assertEqual(terminal.job_event(), "stopped 1", "the mode is given back on the stop")
        shell_mode = terminal.mode()
        typed_at = len(terminal.output)
        terminal.type(b"~")  # into the shell's line, not yet read by anyone
        terminal.read_until(b"~", typed_at)  # echoed: the terminal holds it before the continue
        terminal.continue_job()
        terminal.wait_for_key_wait()
        time.sleep(STILL_WAITING)
        self.assertIsNone(terminal.process.poll(), "the key typed while stopped must not count")
        terminal.type(b"k")
        self.assertEqual(terminal.job_event(), "exit")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.mode(), shell_mode, "the mode at the end is the shell's")

    def test_a_second_stop_after_a_continue(self):
        # Ctrl-Z, fg, Ctrl-Z again: the second stop, like the first, gives the terminal back the
        # mode the run was continued in before the run stops, and the run still ends on a key.
        terminal = self.start(self.small, job_control=True)
        terminal.read_until(PROMPT)
        for stop in (1, 2):
            terminal.wait_for_key_wait()
            terminal.type(b"\x1a")
            self.assertEqual(terminal.job_event(), "stopped 1", "stop %d gives the mode back" % stop)
            shell_mode = terminal.mode()
            terminal.continue_job()
        terminal.wait_for_key_wait()
        terminal.type(b"k")
        self.assertEqual(terminal.job_event(), "exit")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.mode(), shell_mode, "the mode at the end is the shell's")

    def test_a_continue_without_a_stop_changes_nothing_to_restore(self):
        # kill -CONT during the wait: the run is not stopped, the wait's mode is still on, and the
        # mode given back at the end must still be the one from before the wait. The continue
        # discards what was typed before it, so a key is typed until one counts.
        terminal = self.start(self.small)
        terminal.read_until(PROMPT)
        terminal.wait_for_key_wait()
        terminal.process.send_signal(signal.SIGCONT)
        deadline = time.monotonic() + DEADLINE
        while terminal.process.poll() is None and time.monotonic() < deadline:
            terminal.type(b"k")
            try:
                terminal.process.wait(timeout=0.2)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_mode_restored(terminal)

    def test_no_wait_when_the_report_is_not_on_the_terminal(self):
        # Standard input is the terminal, but nobody would see the prompt: the run ends at once,
        # without a key, the report whole, and the terminal's mode never changes.
        data = b"line\r\n" * 10
        pattern = report_test.report_pattern(self.small.encode(),
                                             report_test.expected_counts(data), len(data))
        cases = [("standard output a file", "file"), ("standard output a pipe", "pipe")]
        for what, kind in cases:
            with self.subTest(what):
                if kind == "file":
                    out = open(os.path.join(self.dir, "report.txt"), "w+b")
                    terminal = self.start(self.small, stdout=out)
                    self.assertEqual(terminal.wait_exit(), 0)
                    out.seek(0)
                    report = out.read()
                    out.close()
                else:  # the report is far smaller than a pipe holds: it can wait to be read
                    read_end, write_end = os.pipe()
                    terminal = self.start(self.small, stdout=write_end)
                    os.close(write_end)
                    self.assertEqual(terminal.wait_exit(), 0)
                    with os.fdopen(read_end, "rb") as pipe:
                        report = pipe.read()
                self.assertRegex(report, b"^" + pattern + b"$")
                self.assertEqual(terminal.mode(), terminal.initial_mode)

    def test_signal_during_the_wait_restores_the_mode(self):
        cases = [
            ("Ctrl-C typed", lambda t: t.type(b"\x03"), signal.SIGINT),
            ("SIGTERM", lambda t: t.process.send_signal(signal.SIGTERM), signal.SIGTERM),
            ("SIGHUP", lambda t: t.process.send_signal(signal.SIGHUP), signal.SIGHUP),
        ]
        for what, interrupt, signo in cases:
            with self.subTest(what):
                terminal = self.start(self.small)
                terminal.read_until(PROMPT)
                terminal.wait_for_key_wait()
                interrupt(terminal)
                self.assertEqual(terminal.wait_exit(), -signo, "it dies of the same signal")
                self.assert_mode_restored(terminal)

    def test_ignored_interrupt_stays_ignored_during_the_wait(self):
        terminal = self.start(self.small, ignore_sigint=True)
        terminal.read_until(PROMPT)
        terminal.wait_for_key_wait()
        terminal.type(b"\x03")
        time.sleep(STILL_WAITING)
        self.assertIsNone(terminal.process.poll(), "Ctrl-C is ignored, as the run was told")
        terminal.type(b"k")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_mode_restored(terminal)


def screen(output):
    """The lines a terminal shows after output: a carriage return goes back to the line's start
    and what follows overwrites it, as the progress line draws itself."""
    lines, line, column = [], [], 0
    for byte in output:
        if byte == ord("\n"):
            lines.append(bytes(line).rstrip())
            line, column = [], 0
        elif byte == ord("\r"):
            column = 0
        else:
            if column < len(line):
                line[column] = byte
            else:
                line.append(byte)
            column += 1
    return lines + [bytes(line).rstrip()]


class Progress(unittest.TestCase):
    """The progress line of a long run on a terminal's standard error: step k of n, what it
    measures, and the time left once one step has been timed; cleared when the measuring ends, so
    that nothing of it stays on the screen. The report goes to a file, so the run does not wait for
    a key and standard error alone is on the terminal."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-progress-")
        self.sample = os.path.join(self.dir, "sample.txt")
        with open(self.sample, "wb") as f:
            f.write(b"a line of a small sample\r\n" * 400)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_on_terminal(self, args, environment=None):
        report = open(os.path.join(self.dir, "report.txt"), "w+b")
        self.addCleanup(report.close)
        terminal = Terminal(args, stdout=report, environment=environment)
        self.addCleanup(terminal.close)
        # Read while it runs: a long run's progress fills the terminal's buffer, and a writer
        # then waits for a reader.
        deadline = time.monotonic() + DEADLINE
        while terminal.process.poll() is None and time.monotonic() < deadline:
            terminal._read(0.05)
        self.assertEqual(terminal.wait_exit(), 0)
        while select.select([terminal.master], [], [], 0.1)[0]:
            try:
                terminal._read(0)
            except OSError:  # the slave's last writer is gone
                break
        return bytes(terminal.output)

    def test_long_runs_show_their_steps_and_time_left_then_clear_it(self):
        # The sweep, shortened by the tests' hook to texts of at most 64 KiB: a few hundred
        # measurements, so that one of them always follows a first that was timed.
        cases = [
            ("a sweep", ["--sweep"], {"LINEBENCH_TEST_SWEEP_TOP": "65536"},
             rb"measurement \d+ of (\d+), (orenv_CountFileLines|getlinesQX|getlines|"
             rb"CompteurLignes), about \d+ s left"),
            ("fresh processes", ["--processes", "3", self.sample], {},
             rb"process [23] of (3), about \d+ s left"),
            ("against another build", ["--against", ARGS.binary, "--processes", "2", self.sample],
             {}, rb"process [234] of (4), (this|the other) build, about \d+ s left"),
        ]
        for what, args, environment, pattern in cases:
            with self.subTest(what):
                output = self.run_on_terminal(args, environment)
                self.assertRegex(output, pattern)
                self.assertEqual([line for line in screen(output) if line], [],
                                 "the progress line is cleared: %r" % output)


def main():
    global ARGS
    if sys.argv[1:2] == ["--job-shell"]:  # a run's job shell, started by Terminal
        sys.exit(job_shell(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
