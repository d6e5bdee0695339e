#!/usr/bin/env python3
"""The options end to end: --peers and --repeat rows, the --json file read back with a JSON parser
against the printed report, the --svg file rendered to PNG, the --markdown table against the JSON,
the options that must leave the designed report alone, and every refused command line.

Shares the run helpers and the designed report's pattern with report_test.py.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import report_test
from report_test import CODE_SIZE_LABELS, TIMING_LABELS, crlf_text, expected_counts, run

PEERS = [
    ("ByteLoopCrLf", b"ByteLoopCrLf (plain byte loop, CR LF):", None),
    ("MemchrLf", b"MemchrLf (C library memchr, LF):", None),
    ("StdCountLf", b"StdCountLf (std::count, LF):", None),
    ("LoadCeilingSse2", b"LoadCeilingSse2 (16-byte loads only):", None),
    ("Avx2Lf", b"Avx2Lf (AVX2, LF):", "avx2"),
    ("Avx512BwLf", b"Avx512BwLf (AVX-512BW, LF):", "avx512bw"),
]

# A timed row with --peers and --repeat: statistics, count, size, cycles per byte, multiple.
ROW = re.compile(
    rb"min (\d+), median ([\d.]+), spread ([\d.]+|-)\tkilocycles for (\d+) (lines|loads), "
    rb"(\d+) bytes, ([\d.]+|-) cycles/byte, ([\d.]+|-)x load ceiling\r\n\n")

# What the built-in texts hold (see the correctness section): 100 CR LF pairs, 107 LF bytes.
TEXT_SIZES = (2375, 2411)


def cpu_flags():
    """The kernel lists avx2 and avx512bw only when the processor has them and the register state
    is enabled: the same decision the program makes."""
    with open("/proc/cpuinfo") as info:
        return set(re.search(r"^flags\s*: (.*)$", info.read(), re.M).group(1).split())


def peer_counts(data):
    lf = data.count(b"\n")
    return {"ByteLoopCrLf": data.count(b"\r\n"), "MemchrLf": lf, "StdCountLf": lf,
            "LoadCeilingSse2": len(data) // 16, "Avx2Lf": lf, "Avx512BwLf": lf}


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def median_text(m):
    return "%d" % m if m == int(m) else "%.1f" % m


def render_png(svg_path, png_path):
    """Renders with rsvg-convert; a file it cannot parse or draw fails here."""
    result = subprocess.run(["rsvg-convert", "--format", "png", "--output", png_path, svg_path],
                            capture_output=True)
    return result


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="linebench-options-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name, data=None):
        path = os.path.join(self.dir, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path


class PeersRepeatJsonSvg(TempDir):
    """One full run with every option, on a small sample whose name needs escaping in XML."""

    REPEAT = 4  # even, so that the median of whole kilocycles can be a half

    def setUp(self):
        super().setUp()
        self.data = crlf_text(1500) + b"bare\nlone\rpair\r\n" * 40 + b"tail"
        self.sample = self.file("s&m 'sample'.txt", self.data)
        self.json_path = self.file("out.json")
        self.svg_path = self.file("out.svg")
        self.markdown_path = self.file("out.md")
        self.result = run("--peers", "--repeat", str(self.REPEAT), "--json", self.json_path,
                          "--svg", self.svg_path, "--markdown", self.markdown_path, self.sample)
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(self.result.stderr, b"")
        with open(self.json_path, encoding="utf-8") as f:
            self.doc = json.load(f)

    def rows(self):
        """Each timed row's label and figures, in report order."""
        out = self.result.stdout
        rows = {}
        for label in TIMING_LABELS + [p[1] for p in PEERS]:
            at = out.index(label + b"\r\n") + len(label) + 2
            rows[label] = out[at:out.index(b"\n\n", at) + 2]
        return rows

    def test_rows_show_the_statistics_counts_and_ceiling_multiples(self):
        rows = self.rows()
        flags = cpu_flags()
        contestants = zip(TIMING_LABELS, expected_counts(self.data))
        expected = [(label, count, "lines") for label, count in contestants]
        for name, label, flag in PEERS:
            if flag and flag not in flags:
                self.assertTrue(rows[label].startswith(b"not run: "), rows[label])
                continue
            unit = "loads" if name == "LoadCeilingSse2" else "lines"
            expected.append((label, peer_counts(self.data)[name], unit))
        for label, count, unit in expected:
            with self.subTest(label.decode()):
                match = ROW.fullmatch(rows[label])
                self.assertIsNotNone(match, rows[label])
                low, mid, spread = int(match[1]), float(match[2]), match[3]
                self.assertLessEqual(low, mid)
                self.assertEqual((int(match[4]), match[5].decode(), int(match[6])),
                                 (count, unit, len(self.data)))
                if label == PEERS[3][1]:
                    self.assertIn(match[8], (b"1.00", b"-"), "the ceiling is its own unit")
        self.assertIn(b"Peers, on the same sample:\r\n\n" + PEERS[0][1], self.result.stdout)

    def test_json_holds_what_the_report_printed(self):
        out = self.result.stdout
        doc = self.doc
        first_line = out[: out.index(b"\r\n")].decode()
        self.assertEqual(doc["processor"]["line"], first_line)
        level = re.search(r"\(SSE(\d)\)$", first_line)
        self.assertEqual(doc["processor"]["sseLevel"], int(level[1]) if level else 0)
        self.assertEqual(doc["sample"], {"path": self.sample, "builtin": False,
                                         "size": len(self.data), "error": None})
        self.assertEqual((doc["repeat"], doc["callsPerMeasurement"]), (self.REPEAT, 2000))

        sizes = re.search(rb"Codesizes: \r\n" + rb"".join(
            re.escape(label + b"\t") + rb"(\d+)\r\n" for label in CODE_SIZE_LABELS), out)
        cells = re.findall(rb"\t(---|\d+) / (---|\d+)", out)
        self.assertEqual(len(cells), 4)
        for i, routine in enumerate(doc["contestants"]):
            with self.subTest(routine["name"]):
                self.assertEqual(routine["label"].encode(), TIMING_LABELS[i])
                self.assertEqual(routine["codeSize"], int(sizes[i + 1]))
                printed = [None if c == b"---" else int(c) for c in cells[i]]
                self.assertEqual([routine["correctness"]["textA"],
                                  routine["correctness"]["textB"]], printed)

        # The peers' counts on the built-in texts: CR LF pairs, LF bytes, or loads.
        on_texts = {"ByteLoopCrLf": [100, 100], "MemchrLf": [107, 107], "StdCountLf": [107, 107],
                    "LoadCeilingSse2": [s // 16 for s in TEXT_SIZES], "Avx2Lf": [107, 107],
                    "Avx512BwLf": [107, 107]}
        self.assertEqual([p["name"] for p in doc["peers"]], [p[0] for p in PEERS])
        for peer in doc["peers"]:
            if peer["skipped"] is None:
                with self.subTest(peer["name"]):
                    self.assertEqual([peer["correctness"]["textA"], peer["correctness"]["textB"]],
                                     on_texts[peer["name"]])

        rows = self.rows()
        for routine in doc["contestants"] + doc["peers"]:
            with self.subTest(routine["name"]):
                row = rows[routine["label"].encode()]
                if routine["skipped"] is not None:
                    self.assertEqual(row, b"not run: " + routine["skipped"].encode() + b"\r\n\n")
                    self.assertEqual(routine["kilocycles"], [])
                    continue
                match = ROW.fullmatch(row)
                kilo, cycles = routine["kilocycles"], routine["cyclesPerCall"]
                self.assertEqual(len(kilo), self.REPEAT)
                self.assertEqual(kilo, [max(c, 0) >> 10 for c in cycles])
                self.assertEqual(int(match[1]), min(kilo))
                self.assertEqual(match[2].decode(), median_text(median(kilo)))
                spread = "%.2f" % (max(kilo) / min(kilo)) if min(kilo) > 0 else "-"
                self.assertEqual(match[3].decode(), spread)
                self.assertEqual((int(match[4]), match[5].decode(), int(match[6])),
                                 (routine["count"], routine["unit"], routine["bytes"]))
                per_byte = max(median(cycles), 0) / len(self.data)
                self.assertAlmostEqual(routine["cyclesPerByte"], per_byte)
                self.assertEqual(match[7].decode(), "%.4f" % routine["cyclesPerByte"])
                multiple = routine["loadCeilingMultiple"]
                self.assertEqual(match[8].decode(), "-" if multiple is None else "%.2f" % multiple)

    def test_svg_renders_with_one_bar_per_timed_routine(self):
        png = self.file("out.png")
        rendered = render_png(self.svg_path, png)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        ns = {"svg": "http://www.w3.org/2000/svg"}
        root = ElementTree.parse(self.svg_path).getroot()
        timed = [r for r in self.doc["contestants"] + self.doc["peers"] if r["kilocycles"]]
        bars = root.findall(".//svg:rect[@class='bar']", ns)
        self.assertEqual([b.find("svg:title", ns).text for b in bars], [r["label"] for r in timed])
        values = [t.text for t in root.findall(".//svg:text[@class='value']", ns)]
        self.assertEqual([v.split()[0] for v in values],
                         ["%.4f" % r["cyclesPerByte"] for r in timed])
        self.assertIn(self.sample, root.find("svg:title", ns).text)


    def test_markdown_table_holds_the_json_figures(self):
        with open(self.markdown_path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        escaped = re.sub(r"([\\`*_\[\]<>|~&])", r"\\\1", self.sample)
        self.assertIn("- Sample: " + escaped + ", %d bytes" % len(self.data), lines)
        rows = [line for line in lines if line.startswith("| ")]
        self.assertEqual(rows[0], "| routine | count | kilocycles | min to max | cycles/byte | "
                                  "load ceiling multiple |")
        self.assertEqual(rows[1], "| --- |" + " ---: |" * 5)
        routines = self.doc["contestants"] + self.doc["peers"]
        self.assertEqual(len(rows), 2 + len(routines))
        for routine, row in zip(routines, rows[2:]):
            with self.subTest(routine["name"]):
                cells = [c.strip() for c in row.strip("|").split("|")]
                self.assertEqual(cells[0].replace("\\", ""),
                                 routine["name"] + ("" if "codeSize" in routine else " (peer)"))
                if routine["skipped"] is not None:
                    self.assertEqual(cells[1], "not run: " + routine["skipped"])
                    continue
                kilo = routine["kilocycles"]
                self.assertEqual(cells[1:4], ["%d %s" % (routine["count"], routine["unit"]),
                                              median_text(median(kilo)),
                                              "%d to %d" % (min(kilo), max(kilo))])
                self.assertEqual(cells[4], "%.4f" % routine["cyclesPerByte"])


class OutputsLeaveTheReportAlone(TempDir):
    def test_json_svg_and_a_single_repeat_print_the_designed_report(self):
        data = crlf_text(400)
        sample = self.file("sample.txt", data)
        cases = {
            "--json": ["--json", self.file("out.json")],
            "--svg": ["--svg", self.file("out.svg")],
            "--markdown": ["--markdown", self.file("out.md")],
            "--repeat 1": ["--repeat", "1"],
        }
        pattern = b"^" + report_test.report_pattern(sample.encode(), expected_counts(data),
                                                      len(data)) + b"$"
        for what, args in cases.items():
            with self.subTest(what):
                result = run(*args, sample)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertRegex(result.stdout, pattern)


class RefusedOptions(TempDir):
    def test_usage_errors(self):
        missing_dir = os.path.join(self.dir, "no-such-dir", "out.json")
        untouched = self.file("untouched.json")
        cases = [
            ("--repeat 0", ["--repeat", "0"], b"--repeat"),
            ("--repeat 1001", ["--repeat", "1001"], b"--repeat"),
            ("--repeat x", ["--repeat", "x"], b"--repeat"),
            ("--repeat without N", ["--repeat"], b"--repeat"),
            ("--json without FILE", ["--json"], b"--json"),
            ("--svg without FILE, before another option", ["--svg", "--peers"], b"--svg"),
            ("--json FILE in a missing folder", ["--json", missing_dir],
             b"--json: " + missing_dir.encode() + b": cannot be written: "),
            ("--svg FILE that is a folder", ["--svg", self.dir],
             b"--svg: " + self.dir.encode() + b": cannot be written: "),
            ("a good FILE with a bad --repeat", ["--json", untouched, "--repeat", "0"],
             b"--repeat"),
            ("--markdown without FILE", ["--markdown"], b"--markdown"),
            ("--markdown FILE in a missing folder", ["--markdown", missing_dir],
             b"--markdown: " + missing_dir.encode() + b": cannot be written: "),
            ("--sweep with a SAMPLE", ["--sweep", "sample.txt"], b"--sweep"),
            ("--sweep with fewer than 5 rounds", ["--sweep", "--repeat", "4"], b"--repeat 4"),
            ("--sweep with a good FILE", ["--sweep", "--json", untouched, "sample.txt"],
             b"no SAMPLE"),
        ]
        for what, args, names in cases:
            with self.subTest(what):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"", "nothing of the report is printed")
                self.assertTrue(result.stderr.startswith(b"linebench: "), result.stderr)
                first = result.stderr.split(b"\r\n")[0]
                self.assertIn(names, first)
                self.assertNotRegex(first, rb"cannot be written: $", "the reason is given")
                self.assertIn(b"Usage:", result.stderr)
        self.assertFalse(os.path.exists(untouched), "a refused command line writes no file")

    def test_help_lists_every_option(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        for option in (b"SAMPLE", b"--peers", b"--repeat", b"--json", b"--svg", b"--sweep",
                       b"--markdown", b"--help"):
            self.assertIn(option, result.stdout)


class BadSampleWithOutputs(TempDir):
    def test_the_files_are_written_and_say_why_nothing_was_timed(self):
        sample = self.file("absent.txt")
        json_path, svg_path = self.file("out.json"), self.file("out.svg")
        result = run("--peers", "--json", json_path, "--svg", svg_path, sample)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr,
                         b"linebench: sample " + sample.encode() + b": no such file\r\n")
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual(doc["sample"], {"path": sample, "builtin": False, "size": None,
                                         "error": "no such file"})
        for routine in doc["contestants"] + doc["peers"]:
            self.assertEqual((routine["kilocycles"], routine["count"], routine["cyclesPerByte"]),
                             ([], None, None), routine["name"])
        self.assertEqual(doc["contestants"][1]["correctness"], {"textA": 100, "textB": 100})
        rendered = render_png(svg_path, self.file("out.png"))
        self.assertEqual(rendered.returncode, 0, rendered.stderr)

    def test_a_file_that_fails_at_the_write_is_reported(self):
        if report_test.ARGS.emulator or not os.path.exists("/dev/full"):
            self.skipTest("needs the native build and /dev/full")
        result = run("--json", "/dev/full", self.file("s.txt", b"\r\n"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, b"linebench: --json /dev/full: No space left on device\r\n")
        self.assertTrue(result.stdout.endswith(b"Hit any key\r\n"))


def main():
    unittest.main(argv=[sys.argv[0], *report_test.parse_arguments()], verbosity=2)


if __name__ == "__main__":
    main()
