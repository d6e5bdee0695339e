#!/usr/bin/env python3
"""The install and the packages, as a user gets them: the tree `cmake --install` makes and the
.deb unpacked with dpkg-deb -x each hold the program and its man page, and the program runs from
there; the .deb's fields come from the build (its Depends from dpkg-shlibdeps); the Windows .zip
holds linebench.exe and its README, and that program runs under Wine.

scripts/test.sh builds the packages and runs this with their paths.
"""
import argparse
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from options_test import project_version
from report_test import crlf_text, expected_counts, report_pattern

ARGS = None  # set in main
HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                          **kwargs)


class InstalledTrees(unittest.TestCase):
    """The same layout and the same program in both trees: PREFIX/bin/linebench and
    PREFIX/share/man/man1/linebench.1.gz."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="linebench-packages-")
        install = os.path.join(cls.dir, "install")
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", install], check=True,
                       capture_output=True)
        deb_root = os.path.join(cls.dir, "deb")
        subprocess.run(["dpkg-deb", "-x", ARGS.deb, deb_root], check=True)
        cls.prefixes = {"cmake --install": install, "the .deb": os.path.join(deb_root, "usr")}
        cls.sample = os.path.join(cls.dir, "sample.txt")
        cls.data = crlf_text(30)
        with open(cls.sample, "wb") as f:
            f.write(cls.data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_the_program_runs_from_the_tree(self):
        report = b"^" + report_pattern(self.sample.encode(), expected_counts(self.data),
                                       len(self.data)) + b"$"
        cases = [
            ("--version", ["--version"], rb"^linebench " + re.escape(project_version().encode()) +
             rb"\r\n(.+\r\n){4}target: x86_64 Linux\r\nserves: paired rounds 1\r\n$"),
            ("--help", ["--help"], rb"\r\nUsage: linebench \[OPTIONS\] \[SAMPLE\]\r\n"),
            ("a small sample", [self.sample], report),
        ]
        for tree, prefix in self.prefixes.items():
            for what, args, pattern in cases:
                with self.subTest(tree=tree, run=what):
                    result = run([os.path.join(prefix, "bin", "linebench"), *args])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    self.assertRegex(result.stdout, pattern)

    def test_the_man_page_is_the_programs_help(self):
        for tree, prefix in self.prefixes.items():
            with self.subTest(tree):
                with gzip.open(os.path.join(prefix, "share", "man", "man1", "linebench.1.gz"),
                               "rt") as f:
                    page = f.read()
                self.assertRegex(page, r'\.TH LINEBENCH "1" "[^"]+" "linebench ' +
                                 re.escape(project_version()) + '"')
                self.assertNotIn("\r", page)
                # The help's "Exit status:" and "Examples:" paragraphs as sections of their own.
                self.assertRegex(page, r'\n\.SH "EXIT STATUS"\n(?:.*\n)*?\.TP\n2\n')
                self.assertRegex(page, r"\n\.SH EXAMPLES\n(?:.*\n)*?.*linebench \\?-\\?-peers")
                help_text = run([os.path.join(prefix, "bin", "linebench"), "--help"]).stdout
                options = set(re.findall(r"--[a-z]+", help_text.decode()))
                self.assertIn("--version", options)
                for option in sorted(options):
                    self.assertIn(option.replace("-", r"\-"), page, "every option of --help")


class DebFields(unittest.TestCase):
    def test_fields_come_from_the_build(self):
        def field(name):
            return run(["dpkg-deb", "-f", ARGS.deb, name]).stdout.decode().strip()

        architecture = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual((field("Package"), field("Version"), field("Architecture")),
                         ("linebench", project_version(), architecture))
        # Worked out from the binary: the C and C++ run-times it links.
        depends = [d.split()[0] for d in field("Depends").split(", ")]
        for library in ("libc6", "libstdc++6"):
            self.assertIn(library, depends)
        listing = run(["dpkg-deb", "-c", ARGS.deb]).stdout.decode()
        files = sorted(line.split()[-1] for line in listing.splitlines() if line[0] == "-")
        self.assertEqual(files, ["./usr/bin/linebench", "./usr/share/man/man1/linebench.1.gz"])


class WindowsZip(unittest.TestCase):
    """linebench-VERSION-win32.zip: one folder holding linebench.exe and README.txt."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-zip-")
        self.folder = "linebench-%s-win32" % project_version()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_zip_holds_the_program_and_its_readme(self):
        listing = run(["unzip", "-Z1", ARGS.zip]).stdout.decode().split()
        self.assertEqual(sorted(listing), [self.folder + "/README.txt",
                                           self.folder + "/linebench.exe"])
        subprocess.run(["unzip", "-q", ARGS.zip, "-d", self.dir], check=True)
        with open(os.path.join(self.dir, self.folder, "linebench.exe"), "rb") as f:
            exe = f.read()
        # A PE32 image for i386: "MZ", then at the offset in e_lfanew "PE\0\0" and machine 0x14c.
        (pe,) = struct.unpack_from("<I", exe, 0x3C)
        self.assertEqual((exe[:2], exe[pe:pe + 4], struct.unpack_from("<H", exe, pe + 4)[0]),
                         (b"MZ", b"PE\0\0", 0x14C))
        with open(os.path.join(self.dir, self.folder, "README.txt"), "rb") as f:
            readme = f.read()
        self.assertTrue(readme.startswith(b"linebench " + project_version().encode()), readme)
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"), "CR LF line ends only")

    def test_zipped_program_runs_under_wine(self):
        if not ARGS.wineprefix:
            self.skipTest("no --wineprefix")
        subprocess.run(["unzip", "-q", ARGS.zip, "-d", self.dir], check=True)
        env = dict(os.environ, WINEPREFIX=ARGS.wineprefix, WINEDEBUG="-all")
        session = os.path.join(HERE, "wine_session.sh")
        subprocess.run(["sh", session, "start"], env=env, check=True, stdin=subprocess.DEVNULL)
        try:
            result = run(["wine", os.path.join(self.dir, self.folder, "linebench.exe"),
                          "--version"], env=env)
        finally:
            subprocess.run(["sh", session, "stop"], env=env, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, rb"^linebench " + re.escape(project_version().encode()) +
                         rb"\r\n(.+\r\n){4}target: i686 Windows\r\nserves: paired rounds 1\r\n$")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the native build tree to install from")
    parser.add_argument("--deb", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--wineprefix", default="", help="a Wine prefix to run the .zip's program")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
