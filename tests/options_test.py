#!/usr/bin/env python3
"""The options end to end: --peers and --repeat rows, the --json file read back with a JSON parser
against the printed report, the --svg file rendered to PNG, the --markdown table against the JSON,
--compare against a saved run, the options that must leave the designed report alone, --version
against the build's facts, and every refused command line.

Shares the run helpers, the designed report's pattern and the usage-error check with
report_test.py, whose own table holds the refused arguments of the designed run.
"""
import argparse
import csv
import glob
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import report_test
from report_test import (CODE_SIZE_LABELS, TIMING_LABELS, assert_usage_error, crlf_text, target_path,
                         expected_counts, run)

PEERS = [
    ("ByteLoopCrLf", b"ByteLoopCrLf (plain byte loop, CR LF):", None),
    ("MemchrLf", b"MemchrLf (C library memchr, LF):", None),
    ("StdCountLf", b"StdCountLf (std::count, LF):", None),
    ("CrLfPairsSse2", b"CrLfPairsSse2 (SSE2 masks, CR LF, no walk):", None),
    ("LoadCeilingSse2", b"LoadCeilingSse2 (16-byte loads only):", None),
    ("AluCeilingSse2", b"AluCeilingSse2 (orenv_CountFileLines's vector work, L1 data):", None),
    ("Avx2Lf", b"Avx2Lf (AVX2, LF):", "avx2"),
    ("CrLfPairsAvx2", b"CrLfPairsAvx2 (AVX2 masks, CR LF, no walk):", "avx2"),
    ("Avx512BwLf", b"Avx512BwLf (AVX-512BW, LF):", "avx512bw"),
    ("CrLfPairsAvx512Bw", b"CrLfPairsAvx512Bw (AVX-512BW masks, CR LF, no walk):", "avx512bw"),
]
LOAD_CEILING = PEERS[4][1]
NAMES = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]  # the contestants
CEILINGS = ("LoadCeilingSse2", "AluCeilingSse2")  # they keep the designed calls

def rows_table(out):
    """The rows' table of a run with options, by routine name (an unseen line under a routine as
    (name, "unseen")): each row's figure columns by heading, its verdict and its marks (wrapped
    ones joined); and every line of the table and its legend, which must fit 100 columns."""
    start = out.index(b"routine ")
    while b"kcycles" not in out[start:out.index(b"\r\n", start)]:
        start = out.index(b"\r\nroutine ", start) + 2
    end = out.index(b"\r\n\r\n", out.index(b"\r\nkcycles: ", start))
    lines = out[start:end].split(b"\r\n")
    heading = lines[0]
    columns = ["name", "kcycles", "interval", "err"] + (["betw"] if b"betw%" in heading else [])
    columns += ["ns", "gbs"] + (["xload"] if b"x load" in heading else [])
    width = heading.index(b"  verdict") if b"verdict" in heading else len(heading)
    rows, name, key = {}, None, None
    for line in lines[1:lines.index(next(l for l in lines if l.startswith(b"kcycles: ")))]:
        if line == b"Peers, on the same sample:":
            continue
        if line.startswith(b" " * 20):  # marks wrapped under their first one
            rows[key]["marks"] += b" " + line.strip()
            continue
        unseen = line.startswith(b"  unseen")
        if not unseen:
            name = line[:20].strip().decode()
        key = (name, "unseen") if unseen else name
        if line[20:].startswith(b"not run: ") or line[20:] == b"not timed":
            rows[key] = {"skipped": line[20:].decode()}
            continue
        row = dict(zip(columns, (t.decode() for t in line[:width].split())))
        rest = line[width:].strip().decode()
        if b"verdict" in heading:
            row["verdict"], _, rest = rest.partition("  ")
            rest = rest.strip()
        row["marks"] = rest.encode()
        rows[key] = row
    return rows, lines


def kcycles_text(ticks, scale):
    """Kilocycles as the rows write them: the decimals set by the median (scale)."""
    k = max(scale, 0) / 1024
    return "%.*f" % (2 if k < 10 else 1 if k < 100 else 0, max(ticks, 0) / 1024)


# The two closing lines of a run in rounds.
STABILITY = re.compile(
    rb"core clock (?:([\d.]+)x the time-stamp counter|not calibrated: [^\r]+)\r\n"
    rb"(\d+) of (\d+) rows unstable \([^)]*\); measured: hypervisor bit (set|clear)[^\r]*, "
    rb"(\d+) migrations?, (pinned to processor \d+|not pinned \([^)]+\))[^\r]*\r\n\n")
# The summary after them: the fastest contestant, one line per other contestant, the peers.
SUMMARY = re.compile(
    rb"Fastest contestant: (\w+)(?:, ([\d.]+)x the load ceiling(?: \(95% [\d.]+ to [\d.]+\))?)?"
    rb", (\d+) ticks per call(?: \(([\d.]+) ns, ([\d.]+) GB/s\))?"
    rb"(?:; bound: (?:load|compute) ceiling at [^\r]+ compute ceiling)?\r\n"
    rb"((?:\w+ is [\d.]+x (?:slower|faster)(?: \(95% [\d.]+ to [\d.]+\))?\r\n)*)"
    rb"(?:Against the peers: \w+ is [^\r]+\r\n)?"
    rb"(?:MemchrLf calls the memchr of [^\r]+: that ratio is the runtime's code against "
    rb"linebench's\r\n)?\n")

# What the built-in texts hold (see the correctness section): 100 CR LF pairs, 107 LF bytes.
TEXT_SIZES = (2375, 2411)


def cpu_flags():
    """The kernel lists avx2 and avx512bw only when the processor has them and the register state
    is enabled: the same decision the program makes."""
    with open("/proc/cpuinfo") as info:
        return set(re.search(r"^flags\s*: (.*)$", info.read(), re.M).group(1).split())


def alu_ceiling_count(data):
    """LF bytes of the first 2048-byte block, once per block orenv_CountFileLines examines."""
    n = len(data)
    blocks = (n >> 11) + ((n >> 10) & 1) if n >= 2048 else 0
    return blocks * data[:2048].count(b"\n")


def peer_counts(data):
    lf, pairs = data.count(b"\n"), data.count(b"\r\n")
    return {"ByteLoopCrLf": pairs, "MemchrLf": lf, "StdCountLf": lf, "CrLfPairsSse2": pairs,
            "LoadCeilingSse2": len(data) // 16, "AluCeilingSse2": alu_ceiling_count(data),
            "Avx2Lf": lf, "CrLfPairsAvx2": pairs, "Avx512BwLf": lf, "CrLfPairsAvx512Bw": pairs}


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def sample_facts(data):
    """The JSON's sample.fnv1a64 (FNV-1a, 64-bit, as 16 hex digits), crLfPairs and lfBytes."""
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return {"fnv1a64": "%016x" % h, "crLfPairs": data.count(b"\r\n"), "lfBytes": data.count(b"\n")}


def readme_keys(table_heading):
    """The keys of a table of the JSON schema (docs/json.md), from its first column: the table
    under the line that starts with table_heading. Dotted keys (processor.line) name keys of an
    object."""
    schema = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "json.md")
    with open(schema, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(table_heading):]
    keys = []
    for line in section.split("\n")[1:]:
        if line.startswith("| key") or line.startswith("| ---"):
            continue
        if not line.startswith("|"):
            if keys:
                break
            continue
        keys += re.findall(r"`([A-Za-z0-9.]+)`", line.split("|")[1])
    return keys


def has_key(document, dotted):
    for part in dotted.split("."):
        if not isinstance(document, dict) or part not in document:
            return False
        document = document[part]
    return True


def signed_percent(value):
    """A percentage as the comparison table prints it: a sign always, and "+0.0%" for a value that
    rounds to zero from below."""
    text = "%.1f" % value
    if text == "-0.0":
        text = "0.0"
    return ("" if text.startswith("-") else "+") + text + "%"


def median_text(m):
    return "%d" % m if m == int(m) else "%.1f" % m


SVG = {"svg": "http://www.w3.org/2000/svg"}


def chart_marks(root):
    """The routines' marks of the cycles-per-byte chart: bars on a linear axis, dots on a
    logarithmic one, where a bar's length from the axis' arbitrary start would mean nothing."""
    bars = root.findall(".//svg:rect[@class='bar']", SVG)
    dots = root.findall(".//svg:circle[@class='dot']", SVG)
    logarithmic = any("logarithmic" in (t.text or "") for t in root.iter("{%s}text" % SVG["svg"]))
    assert not (bars and dots), "one kind of mark per chart"
    assert not (logarithmic and bars), "no bars on a logarithmic axis"
    return dots if logarithmic else bars


def render_png(svg_path, png_path):
    """Renders with rsvg-convert; a file it cannot parse or draw fails here."""
    result = subprocess.run(["rsvg-convert", "--format", "png", "--output", png_path, svg_path],
                            capture_output=True)
    return result


def markdown_text(text):
    """text as the Markdown writer escapes it (a temporary folder's name may hold an underscore)."""
    return re.sub(r"([\\`*_\[\]<>|~&])", r"\\\1", text)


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

    REPEAT = 6  # even, so that the median of whole kilocycles can be a half; enough for intervals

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
        """Each routine's row of the table, by name."""
        rows, lines = rows_table(self.result.stdout)
        for line in lines:
            self.assertLessEqual(len(line), 100, line)
        return rows

    def ratio_median(self, values):
        return median(values) if values else None

    def test_rows_show_the_figures_and_ceiling_multiples_with_a_legend(self):
        rows = self.rows()
        flags = cpu_flags()
        for name, label, flag in PEERS:
            if flag and flag not in flags:
                self.assertTrue(rows[name]["skipped"].startswith("not run: "), rows[name])
                continue
            with self.subTest(name):
                row = rows[name]
                if row["interval"] != "-":
                    low, high = map(float, row["interval"].split("-"))
                    self.assertLessEqual(low, float(row["kcycles"]))
                    self.assertLessEqual(float(row["kcycles"]), high)
                if name == "LoadCeilingSse2":
                    self.assertIn(row["xload"], ("1.00", "-"), "the ceiling is its own unit")
        # A contestant makes the ceiling's loads, so only noise shows one below 0.97 of it; a peer
        # such as AluCeilingSse2 (L1 data) may honestly run below it.
        for name in NAMES:
            with self.subTest(name):
                row = rows[name]
                if row["xload"] != "-" and float(row["xload"]) < 0.97:
                    self.assertIn(b"unstable", row["marks"])
        out = self.result.stdout
        self.assertIn(b"\r\nPeers, on the same sample:\r\n" + PEERS[0][0].encode(), out)
        legend = out[out.index(b"\r\nkcycles: "):out.index(b"core clock")]
        for words in (b"1024 time-stamp ticks", b"not core cycles", b"95% interval:",
                      b"err%:", b"x load:", b"10^9 bytes"):
            self.assertIn(words, legend.replace(b"\r\n", b" "))
        closing = out[out.index(b"core clock"):]
        self.assertRegex(closing, b"^" + STABILITY.pattern + SUMMARY.pattern + b"Hit any key\r\n$")

    def test_json_holds_what_the_report_printed(self):
        out = self.result.stdout
        doc = self.doc
        first_line = out[: out.index(b"\r\n")].decode()
        self.assertEqual(doc["processor"]["line"], first_line)
        level = re.search(r"\(SSE(\d)\)$", first_line)
        self.assertEqual(doc["processor"]["sseLevel"], int(level[1]) if level else 0)
        # The kernel lists "hypervisor" when CPUID leaf 1 sets ECX bit 31, as the program reads it.
        self.assertEqual(doc["processor"]["hypervisorBit"], "hypervisor" in cpu_flags())
        # A run in rounds draws where in its page the sample starts: a multiple of 16.
        offset = doc["sample"].pop("addressMod4096")
        self.assertIn(offset, range(0, 4096, 16))
        self.assertEqual(doc["sample"], {"path": self.sample, "builtin": False,
                                         "size": len(self.data), "cutTo": None,
                                         "error": None, **sample_facts(self.data),
                                         "note": None})
        for routine in doc["contestants"] + doc["peers"]:
            placement = routine["placement"]
            if routine["skipped"] is not None:
                self.assertIsNone(placement, routine["name"])
                continue
            self.assertEqual(sorted(placement), ["addressMod4096", "index"], routine["name"])
            self.assertIn(placement["index"], range(4), routine["name"])
            self.assertIn(placement["addressMod4096"], range(4096), routine["name"])
        self.assertEqual((doc["repeat"], doc["callsPerMeasurement"]), (self.REPEAT, 2000))
        self.assertEqual(doc["schema"], "linebench-run-2")
        self.assertEqual(list(doc["build"]), ["version", "commit", "compiler", "counterFlags",
                                              "buildType", "target"])
        self.assertIsInstance(doc["pinning"]["pinned"], bool)
        self.assertEqual(doc["pinning"]["migrations"],
                         sum(sum(r["migrated"]) for r in doc["contestants"] + doc["peers"]))

        sizes = re.search(rb"Codesizes: \r\n" + rb"".join(
            re.escape(label + b"\t") + rb"(\d+)\r\n" for label in CODE_SIZE_LABELS), out)
        cells = re.findall(rb"\t(---|\d+) / (---|\d+)", out)
        self.assertEqual(len(cells), len(TIMING_LABELS))
        for i, routine in enumerate(doc["contestants"]):
            with self.subTest(routine["name"]):
                self.assertEqual(routine["label"].encode(), TIMING_LABELS[i])
                self.assertEqual(routine["codeSize"], int(sizes[i + 1]))
                printed = [None if c == b"---" else int(c) for c in cells[i]]
                self.assertEqual([routine["correctness"]["textA"],
                                  routine["correctness"]["textB"]], printed)

        # The peers' counts on the built-in texts: CR LF pairs, LF bytes, or loads; the compute
        # ceiling's is the LF bytes of each text's first 2048 bytes (one block for both sizes).
        on_texts = {"ByteLoopCrLf": [100, 100], "MemchrLf": [107, 107], "StdCountLf": [107, 107],
                    "CrLfPairsSse2": [100, 100], "LoadCeilingSse2": [s // 16 for s in TEXT_SIZES],
                    "Avx2Lf": [107, 107], "CrLfPairsAvx2": [100, 100], "Avx512BwLf": [107, 107],
                    "CrLfPairsAvx512Bw": [100, 100]}
        self.assertEqual([p["name"] for p in doc["peers"]], [p[0] for p in PEERS])
        for peer in doc["peers"]:
            self.assertEqual((peer["loadCeiling"], peer["computeCeiling"]),
                             (peer["name"] == CEILINGS[0], peer["name"] == CEILINGS[1]))
            if peer["skipped"] is None:
                with self.subTest(peer["name"]):
                    counts = [peer["correctness"]["textA"], peer["correctness"]["textB"]]
                    if peer["name"] == "AluCeilingSse2":
                        self.assertTrue(all(0 < c < 107 for c in counts), counts)
                    else:
                        self.assertEqual(counts, on_texts[peer["name"]])

        rows = self.rows()
        for routine in doc["contestants"] + doc["peers"]:
            with self.subTest(routine["name"]):
                row = rows[routine["name"]]
                if routine["skipped"] is not None:
                    self.assertEqual(row["skipped"], "not run: " + routine["skipped"])
                    self.assertEqual(routine["kilocycles"], [])
                    continue
                kilo, cycles = routine["kilocycles"], routine["cyclesPerCall"]
                self.assertEqual(len(kilo), self.REPEAT)
                self.assertEqual(kilo, [max(c, 0) >> 10 for c in cycles])
                m = median(cycles)
                self.assertEqual(row["kcycles"], kcycles_text(m, m))
                interval = routine["medianCyclesPerCall"]
                self.assertEqual(row["interval"], kcycles_text(interval["low"], m) + "-" +
                                 kcycles_text(interval["high"], m))
                err = routine["errPercent"]
                self.assertEqual(row["err"], "-" if err is None else "%.1f" % err)
                per_byte = max(m, 0) / len(self.data)
                self.assertAlmostEqual(routine["cyclesPerByte"], per_byte)
                # Nanoseconds per call: the median ticks at the counter's measured rate.
                rate = doc["tscTicksPerSecond"]
                self.assertIsNotNone(rate, "the rate is measured over every timed section")
                self.assertAlmostEqual(routine["nanosecondsPerCall"], max(m, 0) * 1e9 / rate)
                self.assertAlmostEqual(routine["gigabytesPerSecond"],
                                       len(self.data) / routine["nanosecondsPerCall"])
                self.assertEqual(row["gbs"], "%.2f" % routine["gigabytesPerSecond"])
                # The multiple is the median of the per-round multiples, not a ratio of medians.
                multiple = routine["loadCeilingMultiple"]
                self.assertEqual(multiple, self.ratio_median(routine["loadCeilingMultiples"]))
                self.assertEqual(row["xload"], "-" if multiple is None else "%.2f" % multiple)
                # Contestant 1 alone has a compute ceiling, so it alone states its bound, the
                # higher ceiling of each round, as its row and the summary write it.
                has_bound = routine["name"] == "orenv_CountFileLines"
                self.assertEqual(routine["bound"] is not None, has_bound)
                if has_bound:
                    self.assertIn(routine["bound"], ("load ceiling", "compute ceiling"))
                    self.assertIn(b"%s-bound %.2fx" % (routine["bound"].split()[0].encode(),
                                                       routine["boundMultiple"]), row["marks"])
                    if doc["summary"]["fastest"] == routine["name"]:
                        self.assertIn(b"%s at %.2fx" % (routine["bound"].encode(),
                                                        routine["boundMultiple"]),
                                      doc["summary"]["bound"].encode())
                calls = routine["callsPerMeasurement"]
                designed = calls == 2000 and routine["otherCalls"] is None
                self.assertEqual(b"%d calls" % calls in row["marks"], not designed)
                self.assertEqual(b"unstable" in row["marks"], routine["unstable"])
                # The peer that calls the C library's memchr says its figure is the runtime's.
                self.assertEqual(b"C runtime's memchr" in row["marks"],
                                 routine["name"] == "MemchrLf")
                if routine["name"] in CEILINGS or routine in doc["contestants"]:
                    self.assertEqual(calls, 2000, "the contestants and the ceilings keep 2000")

        # Every round has every timed routine once, with its figure of that round.
        timed = [r for r in doc["contestants"] + doc["peers"] if r["cyclesPerCall"]]
        self.assertEqual(len(doc["rounds"]), self.REPEAT)
        for i, round_ in enumerate(doc["rounds"]):
            self.assertEqual(sorted(round_["order"]), sorted(r["name"] for r in timed))
            self.assertEqual(round_["cyclesPerCall"],
                             {r["name"]: r["cyclesPerCall"][i] for r in timed})
        self.assertGreater(len({r["order"][0] for r in doc["rounds"]}), 1, "no fixed first")

    def test_json_has_every_key_the_readme_names(self):
        for key in readme_keys("One object, keys in this order"):
            with self.subTest(key):
                self.assertTrue(has_key(self.doc, key), key)
        for key in readme_keys("A routine object"):
            for routine in self.doc["contestants"] + self.doc["peers"]:
                if key == "codeSize" and routine in self.doc["peers"]:
                    continue  # contestants only
                with self.subTest(key, routine=routine["name"]):
                    self.assertTrue(has_key(routine, key), key)

    def test_svg_renders_with_one_mark_per_timed_routine(self):
        png = self.file("out.png")
        rendered = render_png(self.svg_path, png)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        root = ElementTree.parse(self.svg_path).getroot()
        timed = [r for r in self.doc["contestants"] + self.doc["peers"] if r["kilocycles"]]
        self.assertEqual([m.find("svg:title", SVG).text for m in chart_marks(root)],
                         [r["label"] for r in timed])
        values = [t.text for t in root.findall(".//svg:text[@class='value']", SVG)]
        self.assertEqual([v.split()[0] for v in values],
                         ["%.4f" % r["cyclesPerByte"] for r in timed])
        self.assertIn(self.sample, root.find("svg:title", SVG).text)

    def test_markdown_table_holds_the_json_figures(self):
        with open(self.markdown_path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        escaped = markdown_text(self.sample)
        self.assertIn("- Sample: " + escaped + ", %d bytes" % len(self.data), lines)
        rows = [line for line in lines if line.startswith("| ")]
        self.assertEqual(rows[0], "| routine | count | kilocycles | 95% interval | ticks/byte | "
                                  "core cycles/byte | ns/call | GB/s | load ceiling multiple |")
        self.assertEqual(rows[1], "| --- |" + " ---: |" * 8)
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
                # The median ticks per call in kilocycles, to two decimals as the interval is: the
                # truncated kilocycles of the report could fall outside it.
                self.assertEqual(cells[1:3], ["%d %s" % (routine["count"], routine["unit"]),
                                              "%.2f" % (median(routine["cyclesPerCall"]) / 1024)])
                interval = routine["medianCyclesPerCall"]
                self.assertEqual(cells[3], "%.2f to %.2f" % (interval["low"] / 1024,
                                                            interval["high"] / 1024))
                low, high = (float(x) for x in cells[3].split(" to "))
                self.assertTrue(low <= float(cells[2]) <= high, row)
                self.assertEqual(cells[4], "%.4f" % routine["cyclesPerByte"])
                self.assertEqual(cells[7], "%.2f" % routine["gigabytesPerSecond"])
        summary = lines[lines.index("### Summary") + 2:]
        self.assertEqual(summary[:len(self.doc["summary"]["lines"])],
                         ["- " + re.sub(r"([\\`*_\[\]<>|~&])", r"\\\1", line)
                          for line in self.doc["summary"]["lines"]])


class Compare(TempDir):
    """--compare OLD.json: the table after the report, and the files it refuses."""

    def test_a_saved_run_is_compared_routine_by_routine(self):
        sample = self.file("s.txt", crlf_text(300))
        saved, again = self.file("old.json"), self.file("new.json")
        first = run("--peers", "--repeat", "6", "--json", saved, sample)
        self.assertEqual(first.returncode, 0, first.stderr)
        result = run("--peers", "--repeat", "6", "--compare", saved, "--json", again, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        out = result.stdout
        table = out[out.index(b"Compared with "):out.index(b"Hit any key")]
        lines = table.split(b"\r\n")
        self.assertRegex(lines[0], rb"^Compared with " + re.escape(saved.encode()) + rb": base " +
                         re.escape(saved.encode()) + rb" \(linebench (.+?)\), changed this build "
                         rb"\(linebench \1\)$")
        self.assertTrue(lines[1].startswith(b"routine "), lines[1])
        self.assertEqual(lines[1].split()[2:4], [b"base", b"changed"])
        with open(again, encoding="utf-8") as f:
            doc = json.load(f)
        timed = [r["name"] for r in doc["contestants"] + doc["peers"] if r["cyclesPerCall"]]
        rows, sentences = lines[2:2 + len(timed)], lines[2 + len(timed):2 + 2 * len(timed)]
        self.assertEqual([r.split()[0].decode() for r in rows], timed)
        for row in rows:
            figure = b"kilocycles" if row.startswith(b"LoadCeilingSse2 ") else b"x ceiling"
            # One process a side: the rounds' interval, but no verdict from it.
            self.assertRegex(row, rb"^\S+ +" + figure + rb" +[\d.]+ +[\d.]+ +[+-][\d.]+% +"
                             rb"[+-][\d.]+% to [+-][\d.]+% +can't tell$")
        # One sentence per row, the same in the JSON, saying what a verdict needs.
        self.assertEqual([s.decode() for s in sentences],
                         [r["sentence"] for r in doc["comparison"]["rows"]])
        for name, sentence in zip(timed, sentences):
            self.assertRegex(sentence, re.escape(name.encode()) + rb": can't tell: " +
                             re.escape(name.encode()) + rb" in this build is ([\d.]+% (faster|slower) "
                             rb"than in|within 0\.05% of its time in) " + re.escape(saved.encode()) +
                             rb" \(95% .*\); rounds of "
                             rb"one process .* a verdict needs 3 processes or more a side$")
        method = lines[2 + 2 * len(timed)]
        self.assertTrue(method.startswith(b"No verdict from rounds"), method)
        self.assertIn(b"--processes K", method)
        self.assertIn(b"--against OTHER", method)
        self.assertEqual([r["name"] for r in doc["comparison"]["rows"]], timed)
        self.assertEqual(doc["comparison"]["file"], saved)
        self.assertEqual(doc["comparison"]["basis"], "rounds")
        self.assertIs(doc["comparison"]["sampleHashChecked"], True)
        self.assertEqual({r["verdict"] for r in doc["comparison"]["rows"]}, {"can't tell"})
        printed = {r.split()[0].decode(): r.decode() for r in rows}
        for row in doc["comparison"]["rows"]:
            with self.subTest(row["name"]):
                self.assertLessEqual(row["low"], row["changePercent"])
                self.assertLessEqual(row["changePercent"], row["high"])
                # The console's interval is the JSON's, rounded: "-1.2% to +3.4%".
                interval = re.search(r" ([+-][\d.]+%) to ([+-][\d.]+%) ", printed[row["name"]])
                self.assertEqual(interval.groups(),
                                 (signed_percent(row["low"]), signed_percent(row["high"])))

    def test_too_few_rounds_on_a_side_cannot_tell_and_an_older_file_is_checked_by_size(self):
        sample = self.file("s.txt", crlf_text(300))
        one_round = self.file("one.json")
        made = run("--json", one_round, sample)
        self.assertEqual(made.returncode, 0, made.stderr)
        result = run("--repeat", "6", "--compare", one_round, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = re.findall(rb"^(\S+) +kilocycles .*$", result.stdout, re.M)
        self.assertEqual(re.findall(rb"^(\S+) +kilocycles ", result.stdout, re.M),
                         [b"orenv_CountFileLines", b"getlinesQX", b"getlines", b"CompteurLignes"])
        for line in re.findall(rb"^\S+ +kilocycles .*$", result.stdout, re.M):
            self.assertRegex(line, rb"too few rounds +can't tell\r$")
        # A file written before the sample's hash was: compared, on its size alone, and said so.
        with open(one_round, encoding="utf-8") as f:
            doc = json.load(f)
        for key in ("fnv1a64", "crLfPairs", "lfBytes", "note"):
            del doc["sample"][key]
        older = self.file("older.json", json.dumps(doc).encode())
        result = run("--compare", older, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"\r\nThe saved run holds no hash of its sample (an older linebench): only "
                      b"its size was checked\r\n", result.stdout)

    def test_runs_of_3_processes_are_compared_between_processes(self):
        sample = self.file("s.txt", crlf_text(300))
        saved = self.file("old.json")
        first = run("--processes", "3", "--repeat", "2", "--json", saved, sample)
        self.assertEqual(first.returncode, 0, first.stderr)
        result = run("--processes", "3", "--repeat", "2", "--compare", saved, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        table = out[out.index(b"Compared with "):out.index(b"Hit any key")].split(b"\r\n")
        rows = table[2:2 + len(TIMING_LABELS)]
        # Two invocations without peers: no controls to read the machine's movement against.
        for row in rows:
            self.assertRegex(row, rb" kilocycles .*% to .*% +can't tell$")
        self.assertTrue(table[2 + 2 * len(TIMING_LABELS)].startswith(
            b"Across invocations the machine's state moves every figure: a verdict needs 3 peers "
            b"or more in both runs as controls (0 here)."), table)

    def test_runs_with_peers_are_compared_against_the_controls(self):
        sample = self.file("s.txt", crlf_text(300))
        saved, again = self.file("old.json"), self.file("new.json")
        options = ("--processes", "3", "--repeat", "2", "--peers")
        first = run(*options, "--json", saved, sample)
        self.assertEqual(first.returncode, 0, first.stderr)
        result = run(*options, "--compare", saved, "--json", again, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(again, encoding="utf-8") as f:
            comparison = json.load(f)["comparison"]
        self.assertEqual(comparison["basis"], "invocations")
        controls = [r["name"] for r in comparison["rows"] if r["control"]]
        self.assertEqual(comparison["controls"], len(controls))
        self.assertGreaterEqual(len(controls), 3, comparison)
        self.assertNotIn("LoadCeilingSse2", controls)
        self.assertFalse(any(name.startswith("AluCeiling") for name in controls), controls)
        self.assertIn(b"controls' (peers no build changes), which moved ", result.stdout)
        for row in comparison["rows"]:
            self.assertIn(row["verdict"], ("faster", "slower", "no change", "can't tell"))
            if row["figure"] == "kilocycles":  # the load ceiling: no controls on its scale
                self.assertEqual(row["verdict"], "can't tell")

    def test_files_that_are_not_a_comparable_run_are_refused(self):
        sample = self.file("s.txt", crlf_text(300))
        other_size = self.file("other.json")
        made = run("--json", other_size, self.file("longer.txt", crlf_text(301)))
        self.assertEqual(made.returncode, 0, made.stderr)
        not_json = self.file("report.txt", b"AMD EPYC (SSE4)\r\n")
        first_schema = self.file("v1.json", b'{"schema": "linebench-run-1", "sample": {}}')
        missing = os.path.join(self.dir, "absent.json")
        # The same size and line ends, one letter different.
        data = crlf_text(300)
        other = bytearray(data)
        other[data.index(b"x")] = ord("y")
        other_text = self.file("other-text.json")
        made = run("--json", other_text, self.file("other.txt", bytes(other)))
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(other_text, encoding="utf-8") as f:
            doc = json.load(f)
        doc["sweep"] = {"rounds": 5}
        sweep = self.file("sweep.json", json.dumps(doc).encode())

        def facts(text):
            f = sample_facts(text)
            return b"%d CR LF pairs, %d LF bytes, FNV-1a 64 hash %s" % (
                f["crLfPairs"], f["lfBytes"], f["fnv1a64"].encode())
        cases = [
            ("not JSON", not_json, b"not a linebench JSON file: it is not JSON"),
            ("the first schema", first_schema, b"schema linebench-run-1, not linebench-run-2"),
            ("another sample size", other_size,
             b"it comes from another sample size (%d bytes; this sample has %d)"
             % (len(crlf_text(301)), len(crlf_text(300)))),
            ("a missing file", missing, b"No such file or directory"),
            ("another text of the same size", other_text,
             b"it comes from another text of the same size (" + facts(bytes(other)) +
             b"; this sample has " + facts(data) + b")"),
            ("a saved sweep", sweep,
             b"a saved sweep (--sweep): it times generated texts, not one sample"),
        ]
        for what, path, reason in cases:
            with self.subTest(what):
                result = run("--peers", "--compare", path, sample)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"", "refused before the report")
                self.assertEqual(result.stderr,
                                 b"linebench: --compare " + path.encode() + b": " + reason +
                                 b"\r\n")


class LfOnlySample(TempDir):
    """Ordinary Linux text: LF line ends without CR, which contestants 2 to 4 do not count."""

    NOTE = ("the sample has no CR LF pairs, so contestants 2 to 4, which count CR LF, find none")

    def test_the_report_stays_designed_and_a_note_says_why_three_counts_are_zero(self):
        data = crlf_text(200).replace(b"\r\n", b"\n")
        sample = self.file("linux.txt", data)
        pattern = b"^" + report_test.report_pattern(sample.encode(), expected_counts(data),
                                                      len(data)) + b"$"
        result = run(sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, pattern)
        self.assertEqual(result.stderr, b"linebench: note: " + self.NOTE.encode() + b"\r\n")
        json_path, markdown_path = self.file("out.json"), self.file("out.md")
        result = run("--json", json_path, "--markdown", markdown_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, pattern)
        with open(json_path, encoding="utf-8") as f:
            self.assertEqual(json.load(f)["sample"]["note"], self.NOTE)
        with open(markdown_path, encoding="utf-8") as f:
            self.assertIn("\n- Note: " + self.NOTE + "\n", f.read())
        # A CR LF text has no note, nor one whose only line end is a lone CR.
        for what, text in (("CR LF", crlf_text(200)), ("no line ends", b"abc\rdef")):
            with self.subTest(what):
                result = run("--json", json_path, self.file("other.txt", text))
                self.assertEqual(result.stderr, b"")
                with open(json_path, encoding="utf-8") as f:
                    self.assertIsNone(json.load(f)["sample"]["note"])


PROCESSES_LINE = re.compile(
    rb"measured in (\d+) fresh processes of (\d+) rounds? each, (\d+) kept"
    rb"(?: \(pinned to processors? [\d -]+\))?; ([^\r]+)\r\n")


def run_with(environment, *args):
    """run() with more environment variables, which Wine hands on to the Windows program."""
    command = ([report_test.ARGS.emulator] if report_test.ARGS.emulator else []) + [
        report_test.ARGS.binary, *args]
    with open(os.devnull, "rb") as devnull:
        return subprocess.run(command, stdin=devnull, capture_output=True, timeout=300,
                              env={**os.environ, **environment})


def program_copies(temporary):
    """The copies of a program that the children of a run in processes ran from, left in the
    temporary directory: natively the one given, under Wine every Temp folder of the prefix."""
    folders = [temporary]
    if report_test.WINDOWS:
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        folders = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp")) + glob.glob(
            os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Temp"))
    return [name for folder in folders for name in os.listdir(folder) if "-program" in name]


class Processes(TempDir):
    """--processes K and --against OTHER: the children, their records and their failures."""

    def test_rows_and_json_combine_the_process_medians(self):
        data = crlf_text(400)
        # Blanks in the name: on Windows the children's command line must quote it.
        sample, json_path = self.file("a sample 'x'.txt", data), self.file("p.json")
        result = run("--processes", "3", "--repeat", "3", "--json", json_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        out = result.stdout
        table, lines = rows_table(out)
        self.assertTrue(all(len(line) <= 100 for line in lines), lines)
        self.assertIn(b"betw%", lines[0])
        rows = [table[routine] for routine in NAMES]
        line = PROCESSES_LINE.search(out)
        self.assertEqual(line.group(1, 2, 3), (b"3", b"3", b"3"))
        self.assertIn(b"Student's t on the logarithms", line.group(4))
        # Three processes give intervals however few rounds each ran.
        self.assertNotIn(b"intervals need", out)
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        processes = doc["processes"]
        self.assertEqual([(p["process"], p["build"], p["failure"]) for p in processes],
                         [(1, "this", None), (2, "this", None), (3, "this", None)])
        counts = expected_counts(data)
        for i, (routine, row) in enumerate(zip(doc["contestants"], rows)):
            medians = [next(r for r in p["routines"] if r["name"] == routine["name"])
                       for p in processes]
            self.assertTrue(all(len(m["cyclesPerCall"]) == 3 for m in medians))
            self.assertEqual([m["medianCyclesPerCall"] for m in medians],
                             [median(m["cyclesPerCall"]) for m in medians])
            combined = median([m["medianCyclesPerCall"] for m in medians])
            self.assertEqual(routine["medianCyclesPerCall"]["median"], combined)
            self.assertEqual(row["kcycles"], kcycles_text(combined, combined))
            between = routine["betweenProcessErrPercent"]
            self.assertEqual(row["betw"], "-" if between is None else "%.1f" % between)
            self.assertEqual(routine["processes"], 3)
            # Every round of every process, one after another, in the routine's arrays.
            self.assertEqual(routine["cyclesPerCall"],
                             [c for m in medians for c in m["cyclesPerCall"]])
            self.assertEqual(routine["count"], counts[i])
        self.assertEqual(len(doc["rounds"]), 9)
        self.assertEqual(doc["sample"]["size"], len(data))
        # Each process drew its own placements: the sample's offset, and a copy per routine.
        for p in processes:
            self.assertIn(p["sampleAddressMod4096"], range(0, 4096, 16))
            for r in p["routines"]:
                self.assertIn(r["placement"]["index"], range(4), r["name"])

    def test_a_failing_process_is_named_and_the_others_kept(self):
        sample, json_path = self.file("s.txt", crlf_text(200)), self.file("p.json")
        killed = (b"ended with status 0xC000013A" if report_test.WINDOWS
                  else b"killed by signal 9 \\(Killed\\)")
        cases = [  # process number, fault, what the report says of it
            (1, "exit", b"exited with code 1: linebench: failing as --process-fault exit asks"),
            (2, "kill", killed),
            (3, "garbage", b"wrote a record that cannot be read: not a linebench JSON file: it is not JSON"),
            (4, "hang", b"ran past its time limit and was killed \\(3 s\\)"),
        ]
        faults = ",".join("%d=%s" % (n, fault) for n, fault, _ in cases)
        temporary = os.path.join(self.dir, "tmp")
        os.mkdir(temporary)
        # Natively the run's temporary directory is this one; Wine's comes from its prefix (and
        # TMPDIR would move the Wine server's own folder).
        environment = {} if report_test.WINDOWS else {"TMPDIR": temporary}
        result = run_with({"LINEBENCH_TEST_PROCESS_FAULTS": faults,
                           "LINEBENCH_TEST_PROCESS_LIMIT": "3", **environment},
                          "--processes", "6", "--repeat", "2", "--json", json_path, sample)
        self.assertEqual(result.returncode, 1, result.stderr)
        # Each child ran from a copy of the program, removed however the child ended.
        self.assertEqual(program_copies(temporary), [])
        expected = b"".join(b"linebench: process %d of 6: " % n + reason + b"\r\n"
                            for n, _, reason in cases)
        self.assertRegex(result.stderr, b"^" + expected + rb"\Z")
        line = PROCESSES_LINE.search(result.stdout)
        self.assertEqual(line.group(1, 3), (b"6", b"2"))
        # Two kept processes are enough for the intervals between processes.
        self.assertIn(b"Student's t on the logarithms", line.group(4))
        table, _ = rows_table(result.stdout)
        self.assertTrue(all(name in table for name in NAMES), table)
        self.assertTrue(result.stdout.endswith(b"Hit any key\r\n"))
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual([p["failure"] is None for p in doc["processes"]],
                         [False, False, False, False, True, True])
        self.assertEqual(len(doc["contestants"][0]["cyclesPerCall"]), 4)

    def test_a_child_whose_program_cannot_be_copied_is_named(self):
        if report_test.WINDOWS:
            self.skipTest("Wine's temporary folder comes from its prefix, not TMPDIR")
        sample = self.file("s.txt", crlf_text(100))
        missing = os.path.join(self.dir, "no such folder")
        result = run_with({"TMPDIR": missing}, "--processes", "2", sample)
        self.assertEqual(result.returncode, 1, result.stderr)
        for n in (1, 2):
            self.assertRegex(result.stderr, rb"linebench: process %d of 2: could not be copied to "
                             rb"run: cannot create .*no such folder/.*: No such file or directory"
                             % n)

    def test_against_a_copy_alternates_the_builds(self):
        copy = self.file("copy" + (".exe" if report_test.WINDOWS else ""))
        shutil.copy(report_test.ARGS.binary, copy)
        sample, json_path = self.file("s.txt", crlf_text(300)), self.file("a.json")
        result = run("--against", copy, "--processes", "3", "--repeat", "2", "--json", json_path,
                     sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        table = out[out.index(b"Against " + copy.encode()):].split(b"\r\n")
        self.assertRegex(table[0], rb"in alternating processes: base this build \(linebench "
                         rb"(.+?), 3 processes\), changed " + re.escape(copy.encode()) +
                         rb" \(linebench \1, 3 processes\)$")
        self.assertEqual(table[1].split(), [b"routine", b"figure", b"base", b"changed", b"change",
                                            b"95%", b"interval", b"verdict"])
        for row in table[2:2 + len(TIMING_LABELS)]:
            self.assertRegex(row, rb"kilocycles .*% to .*% +(faster|slower|no change|can't tell)$")
        for sentence in table[2 + len(TIMING_LABELS):2 + 2 * len(TIMING_LABELS)]:
            self.assertRegex(sentence, rb"^\S+: (faster|slower|no change|can't tell): \S+ in " +
                             re.escape(copy.encode()) + rb" is ([\d.]+% (faster|slower) than in|"
                             rb"within 0\.05% of its time in) this build \(95% ")
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual([p["build"] for p in doc["processes"]], ["this", "other"] * 3)
        self.assertEqual(doc["comparison"]["against"], True)
        self.assertEqual((doc["comparison"]["baseProcesses"],
                          doc["comparison"]["changedProcesses"]), (3, 3))
        self.assertEqual(doc["comparison"]["basis"], "processes")

    def test_against_alone_pairs_rounds_of_the_two_live_builds(self):
        copy = self.file("copy" + (".exe" if report_test.WINDOWS else ""))
        shutil.copy(report_test.ARGS.binary, copy)
        sample, json_path = self.file("s.txt", crlf_text(300)), self.file("a.json")
        result = run_with({"LINEBENCH_TEST_PAIRS": "3"}, "--against", copy, "--repeat", "2",
                          "--json", json_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        self.assertIn(b"\nPaired rounds of the two builds: 3 pairs of 2 rounds a child (3 kept)",
                      out)
        self.assertRegex(out, rb"\r\n(Decided|Ran out of time \(can't tell yet\)): ")
        table = out[out.index(b"Against " + copy.encode()):].split(b"\r\n")
        self.assertRegex(table[0], rb"in paired rounds of the two builds: base this build "
                         rb"\(linebench (.+?), 3 pairs\), changed " + re.escape(copy.encode()) +
                         rb" \(linebench \1, 3 pairs\)$")
        for row in table[2:2 + len(TIMING_LABELS)]:
            self.assertRegex(row, rb"kilocycles .*% to .*% +(faster|slower|no change|can't tell)$")
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual([p["build"] for p in doc["processes"]], ["this", "other"] * 3)
        self.assertEqual(doc["comparison"]["basis"], "pairs")
        # This build's rounds of the three pairs are the record's.
        self.assertEqual(len(doc["contestants"][0]["cyclesPerCall"]), 6)
        # The children time the rounds, the parent the counter's rate and the core clock around
        # them: the rows carry ns and GB/s as in every other mode.
        self.assertGreater(doc["tscTicksPerSecond"], 0)
        for name in report_test.ROUTINES:
            self.assertRegex(out, b"\r\n" + name.encode() +
                             rb" +[\d.]+ +\S+ +\S+ +\S+ +\d[\d.]* +\d+\.\d\d  ")
        calibrations = doc["calibrations"]
        self.assertEqual(calibrations["count"],
                         (calibrations["before"] is not None) + (calibrations["after"] is not None))
        self.assertIn(b", %d calibrations " % calibrations["count"] if calibrations["count"]
                      else b"\r\ncore clock not calibrated: ", out)
        # One figure per build: base is this build's row, changed base times the change.
        routines = {r["name"]: r for r in doc["contestants"] + doc["peers"]}
        for row in doc["comparison"]["rows"]:
            own = routines[row["name"]]["medianCyclesPerCall"]["median"] / 1024
            self.assertAlmostEqual(row["base"], own, places=9, msg=row["name"])
            self.assertAlmostEqual(row["changed"], row["base"] * (1 + row["changePercent"] / 100),
                                   places=9, msg=row["name"])

    def test_paired_rounds_name_a_failing_child_and_keep_the_other_pairs(self):
        copy = self.file("copy" + (".exe" if report_test.WINDOWS else ""))
        shutil.copy(report_test.ARGS.binary, copy)
        sample, json_path = self.file("s.txt", crlf_text(200)), self.file("p.json")
        killed = (b"ended with status 0xC000013A" if report_test.WINDOWS
                  else b"was killed by signal 9 \\(Killed\\)")
        cases = [  # pair, fault, what the report says of this build's child in it
            (1, "kill", b"ended before its answer to a round \\(it " + killed + b"\\)"),
            (2, "garbage", b"answered garbage: not a round's figures"),
            (3, "hang", b"hung: no answer to a round within 3 s, killed"),
        ]
        temporary = os.path.join(self.dir, "tmp")
        os.mkdir(temporary)
        environment = {} if report_test.WINDOWS else {"TMPDIR": temporary}
        result = run_with({"LINEBENCH_TEST_PROCESS_FAULTS": ",".join(
                               "%d=%s" % (n, fault) for n, fault, _ in cases),
                           "LINEBENCH_TEST_PROCESS_LIMIT": "3", "LINEBENCH_TEST_PAIRS": "5",
                           **environment},
                          "--against", copy, "--repeat", "2", "--json", json_path, sample)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(program_copies(temporary), [])
        expected = b"".join(
            b"linebench: process %d of 10: " % (2 * n - 1) + reason + b"\r\n" +
            b"linebench: process %d of 10 \\(" % (2 * n) + re.escape(copy.encode()) +
            b"\\): left out with its pair's process %d, which failed\r\n" % (2 * n - 1)
            for n, _, reason in cases)
        self.assertRegex(result.stderr, b"^" + expected + rb"\Z")
        self.assertIn(b"5 pairs of 2 rounds a child (2 kept)", result.stdout)
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual([p["failure"] is None for p in doc["processes"]], [False] * 6 + [True] * 4)
        self.assertEqual(len(doc["contestants"][0]["cyclesPerCall"]), 4)
        self.assertEqual(doc["comparison"]["basis"], "pairs")

    def test_paired_rounds_at_a_cache_edge_compare_inside_the_level_below_first(self):
        copy = self.file("copy" + (".exe" if report_test.WINDOWS else ""))
        shutil.copy(report_test.ARGS.binary, copy)
        probe = run("--repeat", "2", "--json", "-", self.file("p.txt", crlf_text(100)))
        caches = [c["bytes"] for c in json.loads(probe.stdout)["caches"]]
        if not caches:
            self.skipTest("this processor names no cache levels")
        # A sample the size of the smallest level lies at its edge; the cut is half of it.
        level = min(caches)
        data = crlf_text(level // 20)[:level]
        data = data[:data.rfind(b"\r\n") + 2]
        cut = data[:level // 2]
        cut = cut[:cut.rfind(b"\r\n") + 2]
        sample, json_path = self.file("s.txt", data), self.file("a.json")
        csv_path, markdown_path = self.file("a.csv"), self.file("a.md")
        result = run_with({"LINEBENCH_TEST_PAIRS": "3"}, "--against", copy, "--repeat", "2",
                          "--json", json_path, "--csv", csv_path, "--markdown", markdown_path,
                          sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        self.assertIn(b"\nPaired rounds of the two builds: 6 pairs of 2 rounds a child (6 kept) in "
                      , out)
        self.assertIn(b" s budget: 3 pairs (3 kept) on the sample's first %d bytes, inside the "
                      b"level below, and 3 pairs (3 kept) on the whole sample.\r\n" % len(cut), out)
        self.assertRegex(out, rb"\r\n(Decided|Ran out of time \(can't tell yet\)) on the first "
                         rb"%d bytes: " % len(cut))
        # The note, then the table inside the level, then the whole sample's.
        note = out.index(b"\nNote: the sample's %d bytes lie within 25%% of the " % len(data))
        inside = out.index(b"\r\nOn the sample's first %d bytes (--size %d, inside a cache "
                           b"level):\r\nAgainst " % (len(cut), level // 2) + copy.encode() +
                           b", in paired rounds of the two builds: base this build (linebench ")
        whole = out.index(b"\nOn the whole sample, %d bytes:\r\nAgainst " % len(data))
        self.assertLess(note, inside)
        self.assertLess(inside, whole)
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual([p["build"] for p in doc["processes"]], ["this", "other"] * 3)
        self.assertEqual(doc["inLevel"]["cutTo"], level // 2)
        cut_processes = doc["inLevel"]["processes"]
        self.assertEqual([p["build"] for p in cut_processes], ["this", "other"] * 3)
        # The cut takes the pairs first, but for one on the whole sample after its first; the
        # processes are numbered in the order they ran.
        self.assertEqual([p["process"] for p in cut_processes], [1, 2, 5, 6, 7, 8])
        self.assertEqual([p["process"] for p in doc["processes"]], [3, 4, 9, 10, 11, 12])
        for comparison in (doc["inLevelComparison"], doc["comparison"]):
            self.assertEqual((comparison["basis"], comparison["baseProcesses"]), ("pairs", 3))
        self.assertEqual(doc["inLevelComparison"]["cutTo"], level // 2)
        self.assertIn("compared first on its first %d bytes" % len(cut),
                      doc["comparison"]["cacheEdgeNote"])
        # This build's rounds of the whole sample's pairs alone are the record's.
        self.assertEqual(len(doc["contestants"][0]["cyclesPerCall"]), 6)
        with open(csv_path, encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        inside_rows = {r["name"]: r for r in doc["inLevelComparison"]["rows"]}
        for row in rows[:len(NAMES)]:
            self.assertEqual(row["in_level_bytes"], str(len(cut)))
            self.assertEqual(row["in_level_verdict"], inside_rows[row["routine"]]["verdict"])
        with open(markdown_path, encoding="utf-8") as f:
            markdown = f.read()
        self.assertLess(markdown.index("on the sample's first %d bytes" % len(cut)),
                        markdown.index("### Compared with " + markdown_text(copy) + "\n"))
        # Each size gets its first pair however short the budget.
        result = run("--against", copy, "--repeat", "2", "--max-time", "1", sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, rb" s budget: [1-9]\d* pairs? \([1-9]\d* kept\) on the "
                         rb"sample's first \d+ bytes, inside the level below, and [1-9]\d* pairs? "
                         rb"\([1-9]\d* kept\) on the whole sample\.")

    def test_against_a_build_without_paired_rounds_compares_whole_processes(self):
        if report_test.WINDOWS:
            self.skipTest("the older build is a shell script around this one")
        older = self.file("older")
        with open(older, "w", encoding="utf-8") as f:
            # An older linebench: its --version does not say it serves paired rounds.
            f.write('#!/bin/sh\nif [ "$1" = --version ]; then "%s" --version | grep -v "^serves:"'
                    '; else exec "%s" "$@"; fi\n' % (report_test.ARGS.binary,
                                                    report_test.ARGS.binary))
        os.chmod(older, 0o755)
        sample = self.file("s.txt", crlf_text(200))
        result = run("--against", older, "--repeat", "2", sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(older.encode() + b" does not serve paired rounds (an older linebench): the "
                      b"builds were compared in alternating whole processes.", result.stdout)
        self.assertRegex(result.stdout, rb"in alternating processes: base this build \(.*, 5 "
                         rb"processes\)")
    def test_unseen_reaches_the_children_and_its_figures_get_verdicts(self):
        data = crlf_text(300)
        sample, json_path = self.file("s.txt", data), self.file("p.json")
        result = run("--processes", "3", "--repeat", "2", "--unseen", "--json", json_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(re.findall(rb"\r\n  unseen +[\d.]+ ", result.stdout)), len(NAMES))
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertIsNotNone(doc["unseenTexts"])
        for routine, count in zip(doc["contestants"], expected_counts(data)):
            with self.subTest(routine["name"]):
                # Each child measured the unseen texts; the parent combined their medians.
                medians = [next(r for r in p["routines"] if r["name"] == routine["name"])["unseen"]
                           for p in doc["processes"]]
                self.assertTrue(all(len(m["cyclesPerCall"]) == 2 for m in medians), medians)
                unseen = routine["unseen"]
                self.assertEqual(unseen["medianCyclesPerCall"]["median"],
                                 median([m["medianCyclesPerCall"] for m in medians]))
                self.assertEqual(unseen["cyclesPerCall"],
                                 [c for m in medians for c in m["cyclesPerCall"]])
                self.assertEqual((unseen["count"], unseen["wrongCounts"]), (count, 0))
        # Against a copy: a second table, of the unseen figures, with the same verdicts.
        copy = self.file("copy" + (".exe" if report_test.WINDOWS else ""))
        shutil.copy(report_test.ARGS.binary, copy)
        against = self.file("a.json")
        result = run("--against", copy, "--processes", "3", "--repeat", "2", "--unseen", "--json",
                     against, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        table = out[out.index(b"On a text counted once (--unseen"):].split(b"\r\n")
        self.assertEqual(table[1].split()[:2], [b"routine", b"figure"])
        rows, sentences = table[2:2 + len(NAMES)], table[2 + len(NAMES):2 + 2 * len(NAMES)]
        self.assertEqual([r.split()[0].decode() for r in rows], NAMES)
        for row in rows:
            self.assertRegex(row, rb"kilocycles .*% to .*% +(faster|slower|no change|can't tell)$")
        with open(against, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertTrue(all(r["unseen"] for p in doc["processes"] for r in p["routines"]))
        unseen = doc["comparison"]["unseen"]
        self.assertEqual((unseen["basis"], unseen["cannotCompare"]), ("processes", None))
        self.assertEqual([s.decode() for s in sentences], [r["sentence"] for r in unseen["rows"]])
        # A saved run without unseen figures: the unseen table says it cannot compare, and why.
        plain = self.file("plain.json")
        self.assertEqual(run("--repeat", "2", "--json", plain, sample).returncode, 0)
        result = run("--repeat", "2", "--unseen", "--compare", plain, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"\r\nCannot compare: " + plain.encode() + b" holds no figures on a text "
                      b"counted once: it was saved by a run without --unseen", result.stdout)

    def test_against_refuses_what_is_not_a_linebench_of_this_schema(self):
        sample = self.file("s.txt", crlf_text(100))
        missing = os.path.join(self.dir, "absent")
        text = self.file("text", b"not a program\n")
        os.chmod(text, 0o644)
        cases = [("a missing file", missing, b"could not be started: .+")]
        if not report_test.WINDOWS:  # these are shell scripts
            not_linebench = self.file("other", b"#!/bin/sh\necho other 1.0\n")
            old_schema = self.file("old", b'#!/bin/sh\nif [ "$1" = --version ]; then echo '
                                   b'linebench 0.9; exit 0; fi\nwhile [ "$1" != --json ]; do '
                                   b'shift; done\necho \'{"schema": "linebench-run-1"}\' > "$2"\n')
            for path in (not_linebench, old_schema):
                os.chmod(path, 0o755)
            cases += [
                ("a file that may not be run", text, b"could not be started: Permission denied"),
                ("not a linebench", not_linebench,
                 b"not a linebench: '--version' did not print \"linebench VERSION\" first"),
                ("an older schema", old_schema, b"its run with --json wrote a record that cannot "
                 b"be read: schema linebench-run-1, not linebench-run-2"),
            ]
        for what, path, reason in cases:
            with self.subTest(what):
                result = run("--against", path, "--repeat", "2", sample)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"", "refused before the report")
                self.assertRegex(result.stderr, b"^linebench: --against " +
                                 re.escape(path.encode()) + b": " + reason + b"\r\n\\Z")


class SampleNameNotUtf8(TempDir):
    def test_json_and_svg_stay_utf8_with_a_latin1_name(self):
        # The program gets the name's bytes as they are: a Latin-1 e acute, as Windows passes ANSI
        # names (the Windows build, under Wine, is given the UTF-8 name and sees its ANSI form).
        name = "caf\u00e9.txt" if report_test.WINDOWS else os.fsdecode(b"caf\xe9.txt")
        sample = self.file(name, crlf_text(30))
        json_path, svg_path = self.file("out.json"), self.file("out.svg")
        result = run("--json", json_path, "--svg", svg_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = report_test.program_bytes(sample).decode("utf-8", errors="replace")
        self.assertTrue(expected.endswith("caf\ufffd.txt"), expected)
        with open(json_path, encoding="utf-8") as f:  # strict: an invalid byte fails here
            self.assertEqual(json.load(f)["sample"]["path"], expected)
        rendered = render_png(svg_path, self.file("out.png"))
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        root = ElementTree.parse(svg_path).getroot()
        self.assertIn(expected, root.find("{http://www.w3.org/2000/svg}title").text)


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


class DesignedChart(TempDir):
    def test_the_designed_runs_chart_renders_with_a_bar_per_contestant(self):
        sample = self.file("s.txt", crlf_text(2000))
        svg_path, png = self.file("designed.svg"), self.file("designed.png")
        result = run("--svg", svg_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        rendered = render_png(svg_path, png)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        marks = chart_marks(ElementTree.parse(svg_path).getroot())
        self.assertEqual([m.find("svg:title", SVG).text.encode() for m in marks], TIMING_LABELS)


class CsvAndStandardOutput(TempDir):
    """--csv read back with Python's csv module, and every format written to standard output in
    place of the report."""

    def test_csv_has_the_header_and_one_row_per_routine(self):
        # Windows allows no double quote in a file name; the unit test covers its doubling.
        quote = "'" if report_test.WINDOWS else '"'
        sample = self.file("a, %squoted%s sample.txt" % (quote, quote), crlf_text(300))
        csv_path, json_path = self.file("out.csv"), self.file("out.json")
        result = run("--peers", "--repeat", "6", "--csv", csv_path, "--json", json_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(csv_path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f, strict=True))
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        header = rows[0]
        for column in ("routine", "role", "count", "median_ticks_per_call", "ticks_low_95",
                       "ticks_high_95", "cycles_per_byte", "core_cycles_per_byte", "ns_per_call",
                       "gb_per_s", "load_ceiling_multiple", "err_percent", "unstable"):
            self.assertIn(column, header)
        routines = doc["contestants"] + doc["peers"]
        self.assertEqual(len(rows), 1 + len(routines))
        for routine, row in zip(routines, rows[1:]):
            with self.subTest(routine["name"]):
                self.assertEqual(len(row), len(header))
                cell = dict(zip(header, row))
                self.assertEqual((cell["sample"], cell["routine"]), (sample, routine["name"]))
                self.assertEqual(cell["role"], "contestant" if "codeSize" in routine else
                                 "load ceiling" if routine["loadCeiling"] else
                                 "compute ceiling" if routine["computeCeiling"] else "peer")
                if routine["skipped"] is not None:
                    self.assertEqual(cell["not_timed"], routine["skipped"])
                    self.assertEqual(cell["median_ticks_per_call"], "")
                    continue
                self.assertEqual(int(cell["count"]), routine["count"])
                for column, key in (("cycles_per_byte", "cyclesPerByte"),
                                    ("ns_per_call", "nanosecondsPerCall"),
                                    ("gb_per_s", "gigabytesPerSecond"),
                                    ("median_ticks_per_call", "medianTicksPerCall")):
                    self.assertEqual(float(cell[column]), routine[key], column)
                self.assertEqual(float(cell["ticks_low_95"]),
                                 routine["medianCyclesPerCall"]["low"])
                self.assertEqual(cell["unstable"], "yes" if routine["unstable"] else "no")

    def test_a_file_of_dash_puts_that_document_alone_on_standard_output(self):
        sample = self.file("s.txt", crlf_text(300))

        def markdown(out):
            text = out.decode("utf-8")
            self.assertTrue(text.startswith("## linebench run\n"), text)
            self.assertIn("\n### Summary\n\n- Fastest contestant: ", text)
            return text

        def svg(out):
            root = ElementTree.fromstring(out)
            self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
            return root

        def csv_rows(out):
            rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline=""), strict=True))
            self.assertEqual(len(rows), 1 + 4)  # the header, the four contestants
            return rows

        cases = {"--json": lambda out: json.loads(out)["summary"]["fastest"],
                 "--markdown": markdown, "--svg": svg, "--csv": csv_rows}
        for option, parse in cases.items():
            with self.subTest(option):
                other = self.file("other" + option[2:])
                result = run("--repeat", "3", option, "-", "--json", other, sample) \
                    if option != "--json" else run("--repeat", "3", option, "-", sample)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertNotIn(b"Hit any key", result.stdout)
                self.assertNotIn(b"Tests for correctness", result.stdout)
                self.assertTrue(parse(result.stdout))
                if option != "--json":  # the other outputs are written as ever
                    with open(other, encoding="utf-8") as f:
                        self.assertEqual(len(json.load(f)["contestants"]), 4)
        self.assertFalse(os.path.exists("-"), "no file named -")

    def test_a_sample_that_cannot_be_used_still_gives_a_clean_document(self):
        result = run("--json", "-", self.file("missing.txt"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"missing.txt", result.stderr)
        self.assertIsNotNone(json.loads(result.stdout)["sample"]["error"])


class SizeCuts(TempDir):
    """--size on a small sample: the cut to whole lines as the JSON records it, and the sizes a
    sample cannot be cut to (exit code 1, the sample named)."""

    DATA = b"ab\r\ncdef\r\nxy\r\n"  # line ends at 4, 10 and 14

    def test_the_cut_and_its_refusals(self):
        sample = self.file("s.txt", self.DATA)
        # --size alone is an option that times the sample, as --repeat 1 is: the designed run on
        # the cut.
        alone = run("--size", "12", sample)
        self.assertEqual(alone.returncode, 0, alone.stderr)
        self.assertIn(b"kilocycles for 2 lines, 10 bytes\r\n", alone.stdout)
        cases = [  # --size, the bytes timed, or the refusal on standard error
            ("inside a CR LF", "9", 4, None),
            ("exactly at a line end", "10", 10, None),
            ("the whole sample", "14", 14, None),
            ("just past a line end", "11", 10, None),
            ("before the first line end", "3", None,
             b"--size 3: no CR LF line end in the sample's first 3 bytes, so no whole line to time"),
            ("more than the sample", "15", None,
             b"--size 15 is more than the sample's 14 bytes"),
        ]
        for what, size, timed, refusal in cases:
            with self.subTest(what):
                result = run("--size", size, "--json", "-", sample)
                if refusal is not None:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(b"linebench: sample " + sample.encode() + b": " + refusal,
                                  result.stderr)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                doc = json.loads(result.stdout)
                self.assertEqual(doc["sample"]["size"], timed)
                self.assertEqual(doc["sample"]["cutTo"], int(size))
                self.assertEqual(doc["sample"]["fnv1a64"],
                                 sample_facts(self.DATA[:timed])["fnv1a64"])

    def test_compare_checks_the_same_cut(self):
        sample = self.file("s.txt", self.DATA)
        saved = self.file("cut.json")
        self.assertEqual(run("--size", "11", "--json", saved, sample).returncode, 0)
        same = run("--size", "12", "--compare", saved, sample)  # other BYTES, the same lines
        self.assertEqual(same.returncode, 0, same.stderr)
        other = run("--compare", saved, sample)
        self.assertEqual(other.returncode, 2)
        self.assertIn(b"it comes from another sample size (10 bytes, cut to whole lines with "
                      b"--size 11; this sample has 14)", other.stderr)


class RefusedOptions(TempDir):
    def test_usage_errors(self):
        """Each row: the arguments and the message, as a pattern (the reason a file cannot be
        written is the system's own text)."""
        missing_dir = os.path.join(self.dir, "no-such-dir", "out.json")
        untouched = self.file("untouched.json")
        repeat_range = b"--repeat: N must be a whole number from 1 to 1000, not "
        cases = [
            ("--repeat 0", ["--repeat", "0"], re.escape(repeat_range + b"0")),
            ("--repeat 1001", ["--repeat", "1001"], re.escape(repeat_range + b"1001")),
            ("--repeat x", ["--repeat", "x"], re.escape(repeat_range + b"x")),
            ("--repeat without N", ["--repeat"], re.escape(b"--repeat: 1 required N missing")),
            ("--json without FILE", ["--json"], re.escape(b"--json: 1 required FILE missing")),
            ("--svg without FILE, before another option", ["--svg", "--peers"], re.escape(
                b"--svg: FILE missing (--peers is an option; write ./--peers for a file of that "
                b"name)")),
            ("--compare without FILE", ["--compare"], re.escape(b"--compare: 1 required FILE missing")),
            ("--json FILE in a missing folder", ["--json", missing_dir],
             re.escape(b"--json: " + missing_dir.encode() + b": cannot be written: ") + rb"\S.*"),
            ("--svg FILE that is a folder", ["--svg", self.dir],
             re.escape(b"--svg: " + self.dir.encode() + b": cannot be written: ") + rb"\S.*"),
            ("a good FILE with a bad --repeat", ["--json", untouched, "--repeat", "0"],
             re.escape(repeat_range + b"0")),
            ("--markdown without FILE", ["--markdown"],
             re.escape(b"--markdown: 1 required FILE missing")),
            ("--markdown FILE in a missing folder", ["--markdown", missing_dir],
             re.escape(b"--markdown: " + missing_dir.encode() + b": cannot be written: ") +
             rb"\S.*"),
            ("--sweep with a SAMPLE", ["--sweep", "sample.txt"],
             re.escape(b"--sweep times generated texts: it takes no SAMPLE (sample.txt)")),
            ("--sweep with --compare", ["--sweep", "--compare", untouched],
             re.escape(b"--sweep and --compare do not go together") + rb".*"),
            ("--sweep with fewer than 5 rounds", ["--sweep", "--repeat", "4"],
             re.escape(b"--sweep takes its medians over at least 5 rounds, not --repeat 4")),
            ("--sweep with a SAMPLE and a good FILE", ["--sweep", "--json", untouched, "s.txt"],
             re.escape(b"--sweep times generated texts: it takes no SAMPLE (s.txt)")),
            # The limits themselves are accepted: what is refused is the FILE, checked after them.
            ("--repeat 1000, the most", ["--repeat", "1000", "--json", missing_dir],
             re.escape(b"--json: " + missing_dir.encode() + b": cannot be written: ") + rb"\S.*"),
            ("--sweep --repeat 5, the least", ["--sweep", "--repeat", "5", "--json", missing_dir],
             re.escape(b"--json: " + missing_dir.encode() + b": cannot be written: ") + rb"\S.*"),
            ("--max-time 0", ["--against", "x", "--max-time", "0"],
             re.escape(b"--max-time: SECONDS must be a whole number from 1 to 3600, not 0")),
            ("--max-time x", ["--against", "x", "--max-time", "x"],
             re.escape(b"--max-time: SECONDS must be a whole number from 1 to 3600, not x")),
            ("--max-time without --against", ["--max-time", "10"],
             re.escape(b"--max-time bounds the pairs of --against: it goes with --against and "
                       b"without --processes") + rb".*"),
            ("--max-time with --processes", ["--against", "x", "--processes", "2", "--max-time", "9"],
             re.escape(b"--max-time bounds the pairs of --against") + rb".*"),
            ("--processes 0", ["--processes", "0"],
             re.escape(b"--processes: K must be a whole number from 1 to 100, not 0")),
            ("--processes 100, the most", ["--processes", "100", "--json", missing_dir],
             re.escape(b"--json: " + missing_dir.encode() + b": cannot be written: ") + rb"\S.*"),
            ("--processes 101", ["--processes", "101"],
             re.escape(b"--processes: K must be a whole number from 1 to 100, not 101")),
            ("--processes with --sweep", ["--processes", "3", "--sweep"],
             re.escape(b"--sweep and --processes do not go together: the sweep runs in this "
                       b"process")),
            ("--against with --sweep", ["--against", "x", "--sweep"],
             re.escape(b"--sweep and --against do not go together") + rb".*"),
            ("--against with --compare", ["--against", "x", "--compare", untouched],
             re.escape(b"--against and --compare do not go together: --against compares "
                       b"already")),
            ("--against without OTHER", ["--against"],
             re.escape(b"--against: 1 required OTHER missing")),
            ("--size 0", ["--size", "0"],
             re.escape(b"--size: BYTES must be at least 1: 0 bytes hold no line to time")),
            ("--size x", ["--size", "x"],
             re.escape(b"--size: BYTES must be a whole number of bytes, not x")),
            ("--size 2.5", ["--size", "2.5"],
             re.escape(b"--size: BYTES must be a whole number of bytes, not 2.5")),
            ("--size past the largest sample", ["--size", "4000000000"],
             rb"--size: BYTES must be at most \d+, the largest sample, not 4000000000"),
            ("--size with --sweep", ["--sweep", "--size", "100"],
             re.escape(b"--sweep and --size do not go together: the sweep makes texts of its "
                       b"own sizes")),
            ("--gbench-json with --sweep", ["--sweep", "--gbench-json", untouched],
             re.escape(b"--sweep and --gbench-json do not go together: a sweep's points are in "
                       b"--json")),
            ("--machines of one run", ["--machines", untouched],
             re.escape(b"--machines takes the saved runs of two machines or more, not one")),
            ("--machines with an option that measures", ["--machines", "a.json", "b.json",
                                                         "--peers"],
             re.escape(b"--machines measures nothing and writes a table: it takes no --peers")),
            ("--machines with --json", ["--machines", "a.json", "b.json", "--json", untouched],
             re.escape(b"--machines measures nothing and writes a table: it takes no --json")),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                assert_usage_error(self, run(*args), message)
        self.assertFalse(os.path.exists(untouched), "a refused command line writes no file")

    def test_help_lists_every_option(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        for option in (b"SAMPLE", b"--peers", b"--repeat", b"--json", b"--svg", b"--compare",
                       b"--version", b"--sweep", b"--markdown", b"--csv", b"--unseen", b"--processes",
                       b"--against", b"--size", b"--gbench-json", b"--machines", b"--help"):
            self.assertIn(option, result.stdout)
        self.assertNotIn(b"--process-fault", result.stdout, "the test hook is internal")
        # The limits and the exit codes a user needs before the first run.
        default = (b"\\kovrel\\include\\winextra.inc" if report_test.WINDOWS
                   else b"/kovrel/include/winextra.inc")
        self.assertIn(b"without it " + default + b";\r\n", result.stdout)
        self.assertIn(b"at most 1000000 bytes", result.stdout)
        self.assertRegex(result.stdout, rb"\r\nExit status:\r\n  0  [^\r]+\r\n  1  (?:.+\r\n)+"
                                        rb"  2  (?:.+\r\n)+\r\nExamples:\r\n(?:  \$ linebench .+\r\n){4}$")
        # One example compares two builds, the question a change asks.
        self.assertRegex(result.stdout, rb"\r\n  \$ linebench --against \S+ --repeat \d+ \S+\r\n$")

    def test_two_outputs_to_standard_output_are_refused(self):
        assert_usage_error(self, run("--json", "-", "--csv", "-"), re.escape(
            b"--json - and --csv - cannot both write to standard output: name a file for one "
            b"of them"))

    def test_the_sample_limit_of_the_help_is_the_programs(self):
        too_large = self.file("large.txt", b"x" * 1000001)
        result = run(too_large)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"larger than the 1000000-byte sample buffer", result.stderr)


class Unseen(TempDir):
    """--unseen on a sample whose size rounds down to whole 2048-byte blocks, so that contestant 1
    counts only a prefix of it: every unseen call must still return the sample's own counts, and no
    peer's count is called wrong (the compute ceiling's, which a new order changes, is not checked)."""

    def test_unseen_figures_stand_beside_the_designed_ones_with_every_count_right(self):
        data = crlf_text(1500) + b"bare\nlone\rpair\r\n" * 40
        data += b"y" * ((100 - len(data) - 6) % 2048) + b"tail\r\n"
        self.assertEqual(len(data) % 2048, 100)
        sample = self.file("sample.txt", data)
        json_path = self.file("out.json")
        result = run("--unseen", "--peers", "--repeat", "2", "--json", json_path, sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        table = out[out.index(b"Each call timed on its own"):out.index(b"core clock")]
        lines = table.split(b"\r\n")
        heading = next(i for i, line in enumerate(lines) if line.startswith(b"routine "))
        self.assertTrue(lines[heading].endswith(b"x learned"), lines[heading])
        self.assertIn(b"mean, a measurement's mean per call", table.replace(b"\r\n", b" "))
        for i, name in enumerate(NAMES):
            with self.subTest(name):
                self.assertRegex(lines[heading + 1 + i],
                                 rb"^" + name.encode() + rb" +(\d+ +){7}[\d.]+$")
        rows, _ = rows_table(out)
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertIsNotNone(doc["unseenTexts"])
        for routine, count in zip(doc["contestants"], expected_counts(data)):
            with self.subTest(routine["name"]):
                unseen = routine["unseen"]
                self.assertEqual((unseen["count"], unseen["wrongCounts"]), (count, 0))
                self.assertEqual(len(unseen["cyclesPerCall"]), 2)
                self.assertEqual(len(routine["learning"]), 2)
                self.assertIsNotNone(routine["learning"][0]["last1000"])
                self.assertIsNotNone(unseen["learning"][1]["first"])
                # Its row under the routine's: the same figures from the unseen measurements.
                row, m = rows[(routine["name"], "unseen")], median(unseen["cyclesPerCall"])
                self.assertEqual(unseen["medianTicksPerCall"], m)
                self.assertEqual(row["kcycles"], kcycles_text(m, m))
                self.assertEqual(row["gbs"], "%.2f" % unseen["gigabytesPerSecond"])
                self.assertEqual(row["xload"], "%.2f" % unseen["loadCeilingMultiple"])
        self.assertIn(b"\r\nOn a text counted once, fastest contestant: " +
                      doc["summary"]["unseen"]["fastest"].encode() + b", ", out)
        for peer in doc["peers"]:
            if peer["skipped"] is None:
                self.assertEqual(peer["unseen"]["wrongCounts"], 0, peer["name"])
        self.assertNotIn(b"wrong counts", table)


FACTS = None  # the generated build_facts.h of the build under test (set in main)
OPTIMIZE = None  # the project's optimisation flag for Release builds (set in main)


def run_input(data, *args, limit_memory=None):
    """A run with data on standard input (a pipe), and optionally under an address-space limit
    of limit_memory bytes (as ulimit -v sets it)."""
    import resource
    arguments = report_test.ARGS
    command = ([arguments.emulator] if arguments.emulator else []) + [arguments.binary, *args]
    limit = (lambda: resource.setrlimit(resource.RLIMIT_AS, (limit_memory, limit_memory))
             if limit_memory else None)
    return subprocess.run(command, input=data, capture_output=True, timeout=300, preexec_fn=limit)


# The designed line of a contestant: its kilocycles, its count and the sample's size.
DESIGNED_LINE = re.compile(rb"\r\n(\d+)\tkilocycles for (\d+) lines, (\d+) bytes\r\n\n")
# The largest sample with an option: 1 GiB natively, 256 MiB in the 32-bit Windows build.
def largest_sample():
    return (256 << 20) if report_test.WINDOWS else (1 << 30)


class LargeAndPipedSamples(TempDir):
    """A sample past the designed 1000000-byte buffer, timed with any option and refused without
    one; the same text from standard input; and a size past the largest, refused from the file's
    size before any memory is taken for it."""

    DATA = crlf_text(30000) + b"bare\nlone\rpair\r\n" * 1000  # 1410820 bytes

    def counts_of(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return [(int(lines), int(size)) for _, lines, size in DESIGNED_LINE.findall(result.stdout)]

    def test_any_option_times_a_large_sample_and_standard_input_gives_its_counts(self):
        path = self.file("large.txt", self.DATA)
        expected = [(n, len(self.DATA)) for n in expected_counts(self.DATA)]
        from_file = run("--repeat", "1", target_path(path))
        self.assertEqual(self.counts_of(from_file), expected)
        piped = run_input(self.DATA, "--repeat", "1", "-")
        self.assertEqual(self.counts_of(piped), expected)
        self.assertIn(b"Counting lines of standard input:\r\n", piped.stdout)
        self.assertTrue(piped.stdout.endswith(b"Hit any key\r\n"), "the wait returns at once")
        # The designed run keeps its buffer, and says how large the file is and what times it.
        designed = run(target_path(path))
        self.assertEqual(designed.returncode, 1)
        self.assertIn(b"sample " + target_path(path).encode() + b": %d bytes, larger than the "
                      b"1000000-byte sample buffer of the designed run; any option times a sample "
                      b"of up to %d bytes, e.g. --repeat 1\r\n" % (len(self.DATA), largest_sample()),
                      designed.stderr)
        designed_pipe = run_input(self.DATA, "-")
        self.assertEqual(designed_pipe.returncode, 1)
        self.assertIn(b"sample -: standard input holds more than the 1000000-byte sample buffer",
                      designed_pipe.stderr)

    def test_a_small_sample_from_standard_input_is_the_designed_run(self):
        data = crlf_text(500)
        piped = run_input(data, "-")
        self.assertEqual(self.counts_of(piped), [(n, len(data)) for n in expected_counts(data)])

    def test_past_the_largest_sample_is_refused_before_anything_is_allocated(self):
        largest = largest_sample()
        path = self.file("huge.txt", b"")
        os.truncate(path, largest + 1)
        # Natively under an address-space limit that an allocation of the file's size would
        # break; Wine itself, and AddressSanitizer's shadow memory, need more address space than
        # such a limit leaves.
        with open(FACTS, "rb") as facts:
            sanitized = b"-fsanitize" in facts.read()
        limit = None if report_test.WINDOWS or sanitized else 512 << 20
        result = run_input(b"", "--repeat", "1", target_path(path), limit_memory=limit)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b": %d bytes, larger than the largest sample, %d bytes\r\n"
                      % (largest + 1, largest), result.stderr)
        self.assertNotIn(b"kilocycles", result.stdout)

    def test_standard_input_is_refused_where_fresh_processes_would_read_it(self):
        assert_usage_error(self, run("--processes", "2", "-"), re.escape(
            b"--processes times the sample in fresh processes, which cannot read it again from "
            b"standard input: save it to a file and name that"))


# The surprise model this build counts with, as its sweeps' JSON names it: --predict reads back
# only a sweep counted by the same one.
SURPRISE_MODEL = ("walk branches mispredicted: 2-bit counters on the last 12 outcomes, 16384 "
                  "tagged 3-bit counters on the last 128; learned texts on a second reading")


def bytes_examined(name, size):
    """The bytes of a size-byte sample that a contestant's fit prices: orenv_CountFileLines
    examines the nearest whole number of its 2048-byte blocks."""
    if name != b"orenv_CountFileLines":
        return size
    return (size // 2048 + (size % 2048 >= 1024)) * 2048


def sweep_fixture(processor):
    """A saved sweep with round fits: caches of 32 KiB and 1 MiB; in every regime each contestant
    costs 100 ticks plus one per byte (plus 2 per line end in L1), at 2e9 ticks per second."""
    regimes = [("L1", 1024, 16384), ("L2", 65536, 524288), ("memory", 4194304, 16777216)]
    fits = []
    for name in ("orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"):
        for regime, low, high in regimes:
            per_line_end = 2 if regime == "L1" else 0
            fits.append({"routine": name, "lineShape": "all", "regime": regime,
                         "fromBytes": low, "toBytes": high, "fittedFromBytes": low, "points": 30,
                         "refused": None, "fixedCycles": 100, "cyclesPerByte": 1,
                         "cyclesPerLineEnd": per_line_end,
                         "interval95": {"fixedCycles": [90, 110], "cyclesPerByte": [1, 1],
                                        "cyclesPerLineEnd": [per_line_end, per_line_end]}})
    return {"schema": "linebench-run-2", "processor": {"line": processor},
            "tscTicksPerSecond": 2e9,
            "sweep": {"unseen": False, "surpriseModel": SURPRISE_MODEL,
                      "caches": [{"level": 1, "type": "data", "bytes": 32768},
                                 {"level": 2, "type": "unified", "bytes": 1048576}],
                      "regimes": [{"name": r, "fromBytes": a, "toBytes": b}
                                  for r, a, b in regimes],
                      "fits": fits}}


class Predict(TempDir):
    """--predict on a known sweep record: a size in each regime, at a cache edge and outside the
    fits, another machine's sweep, and the files and options it refuses."""

    def sweep(self, processor):
        return self.file("sweep.json", json.dumps(sweep_fixture(processor)).encode())

    def predict(self, sweep, data):
        sample = self.file("sample.txt", data)
        return run("--predict", target_path(sweep), target_path(sample))

    def processor_line(self):
        """This machine's processor line, as a run prints it first."""
        out = self.predict(self.sweep("Other CPU"), crlf_text(10)).stdout
        return out.split(b"\r\n")[0].decode()

    def test_each_regime_edge_and_fit_limit(self):
        first = self.predict(self.sweep("Other CPU"), crlf_text(10))
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"linebench: warning: the sweep was measured on another processor (Other "
                      b"CPU): the figures are that machine's\r\n", first.stderr)
        sweep = self.sweep(first.stdout.split(b"\r\n")[0].decode())
        cases = [  # bytes, regime, at the L1 edge, outside the fitted sizes
            (8000, b"L1", False, False), (30000, b"L1", True, True), (200000, b"L2", False, False),
            (5000000, b"memory", False, False), (500, b"L1", False, True),
            (40000000, b"memory", False, True)]
        for size, regime, edge, outside in cases:
            data = (crlf_text(size // 40 + 1) * 2)[:size]
            result = self.predict(sweep, data)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, b"", "this machine's sweep: no warning")
            out = result.stdout
            self.assertIn(b"Predicted by the sweep in " + target_path(sweep).encode() +
                          b", without timing: %d bytes, %d line ends, " % (size, data.count(b"\n")),
                          out)
            self.assertIn(b"\r\nRegime " + regime + b", the fits of every line shape", out)
            self.assertEqual(b"At a cache edge: the %d bytes lie within 25%% of the 32 KiB L1"
                             % size in out, edge, size)
            self.assertEqual(b"Outside the fitted sizes" in out, outside, size)
            for name in (b"orenv_CountFileLines", b"getlinesQX", b"getlines", b"CompteurLignes"):
                ticks = (100 + bytes_examined(name, size) +
                         (2 * data.count(b"\n") if regime == b"L1" else 0))
                self.assertIn(b"\r\n%s: %d ticks per call (95%%: %d to %d), %d ns (%d to %d), "
                              % (name, ticks, ticks - 10, ticks + 10, round(ticks / 2),
                                 round((ticks - 10) / 2), round((ticks + 10) / 2)), out)
            self.assertNotIn(b"kilocycles", out, "nothing is timed")
            self.assertNotIn(b"the sweep's rounds here", out, "a fixture without points")

    def test_states_the_spread_of_the_sweeps_rounds(self):
        record = sweep_fixture(self.processor_line())
        # L2's fits take each point's median round, as in a level other cores share.
        record["sweep"]["regimes"][1]["fitsTake"] = "medianCycles"
        # getlinesQX's rounds in L1 over their least: 1, 1.2, 1.5, 2 and 1 (median 1.2, 90th
        # percentile 2); in L2 over their median: 4.5 and 0.5 (90th percentile 4.5).
        record["sweep"]["points"] = [
            {"routine": "getlinesQX", "bytes": 1024, "unseen": False,
             "cyclesPerCall": [100, 120, 150], "medianCycles": 120, "leastCycles": 100},
            {"routine": "getlinesQX", "bytes": 8192, "unseen": False,
             "cyclesPerCall": [400, 200], "medianCycles": 300, "leastCycles": 200},
            {"routine": "getlinesQX", "bytes": 65536, "unseen": False,
             "cyclesPerCall": [900, 100], "medianCycles": 200, "leastCycles": 100}]
        sweep = self.file("spread.json", json.dumps(record).encode())
        cases = [
            (crlf_text(100), rb"1\.20x its fastest \(median\), 2\.00x \(90th percentile\)",
             b"The figures are fitted to each text's fastest round of the sweep: a run on a quiet "
             b"machine."),
            ((crlf_text(5001) * 2)[:200000], rb"up to 4\.50x their median \(90th percentile\)",
             b"The figures are fitted to the median of each text's rounds of the sweep: L2 runs "
             b"at the pace of the traffic of other processors")]
        for data, spread, note in cases:
            out = self.predict(sweep, data).stdout
            self.assertRegex(out, rb"\r\ngetlinesQX: \d+ ticks per call [^\r]*; the sweep's rounds "
                                  rb"here " + spread + rb"\r\n")
            self.assertRegex(out, rb"\r\ngetlines: [^\r;]*\r\n", "no points, no spread")
            self.assertIn(b"\r\n" + note, out)

    def test_follows_the_core_clock_from_the_sweeps_to_now(self):
        record = sweep_fixture(self.processor_line())
        record["coreClockPerTsc"] = 1.5
        sweep = self.file("clock.json", json.dumps(record).encode())
        data = crlf_text(100)
        out = self.predict(sweep, data).stdout
        # The clock now is this machine's, measured: read back from the line that states it.
        line = re.search(rb"\r\nCore clock: (\d+\.\d{3}) core cycles per tick now, 1\.500 over the "
                         rb"sweep: the figures are the sweep's times (\d+\.\d{3}), as a count "
                         rb"takes core cycles\.\r\n", out)
        if line is None:  # a machine too busy to calibrate: the sweep's figures as they are
            self.assertIn(b"\r\nCore clock: not measured now; the figures are at the sweep's "
                          b"1.500 core cycles per tick.\r\n", out)
            scale = 1.0
        else:
            scale = 1.5 / float(line.group(1))
            self.assertAlmostEqual(float(line.group(2)), scale, delta=0.001)
        for name in (b"orenv_CountFileLines", b"getlinesQX", b"getlines", b"CompteurLignes"):
            saved = 100 + bytes_examined(name, len(data)) + 2 * data.count(b"\n")
            ticks = int(re.search(rb"\r\n" + name + rb": (\d+) ticks per call", out).group(1))
            # The clock is printed to a thousandth: the scale read back is as close as that.
            self.assertLessEqual(abs(ticks - saved * scale), 1 + saved * scale / 1000,
                                 (name, ticks, saved, scale))
        other = self.file("other.json", json.dumps(dict(record, processor={"line": "Other CPU"}))
                          .encode())
        self.assertNotIn(b"Core clock", self.predict(other, data).stdout,
                         "another processor's sweep keeps its own clock")

    def test_says_where_a_shared_level_stopped_holding_the_sweeps_texts(self):
        record = sweep_fixture(self.processor_line())
        record["sweep"]["regimes"][1].update(
            fitsTake="medianCycles", spilled={"fromBytes": 786432, "witness": "orenv_CountFileLines",
                                              "pace": 2.5, "memoryPace": 6})
        sweep = self.file("spilled.json", json.dumps(record).encode())
        line = (b"\r\nPast what the level held: in the sweep the L2 texts from 786432 bytes ran at "
                b"2.50x orenv_CountFileLines's cost per byte at 65536 bytes (memory: 6.00x), as if "
                b"part of them came from memory,\r\nso a sample above 524288 bytes may not stay in "
                b"this process's share of the L2.\r\n")
        for size, told in ((600000, True), (200000, False)):
            out = self.predict(sweep, (crlf_text(size // 40 + 1) * 2)[:size]).stdout
            self.assertEqual(line in out, told, (size, out))

    def test_a_sweep_with_unseen_texts_names_which_texts_each_figure_is_for(self):
        record = sweep_fixture(self.processor_line())
        record["sweep"]["unseen"] = True
        # The same fits again, for texts counted once: 1000 ticks dearer.
        unseen = [dict(f, unseen=True, fixedCycles=1100) for f in record["sweep"]["fits"]]
        for f in record["sweep"]["fits"] + unseen:
            f.setdefault("unseen", False)
            f["interval95"] = dict(f["interval95"], fixedCycles=[f["fixedCycles"]] * 2)
        record["sweep"]["fits"] += unseen
        sweep = self.file("unseen.json", json.dumps(record).encode())
        data = crlf_text(100)
        out = self.predict(sweep, data).stdout
        self.assertIn(b"the fits of every line shape on texts counted over and over (learned) and "
                      b"on texts counted once (sizes ", out)
        self.assertNotIn(b"unseen=", out, "learned or unseen is named, not shown as a field")
        for name in (b"orenv_CountFileLines", b"getlinesQX", b"getlines", b"CompteurLignes"):
            ticks = 100 + bytes_examined(name, len(data)) + 2 * data.count(b"\n")
            self.assertIn(b"\r\n%s, learned: %d ticks per call" % (name, ticks), out)
            self.assertIn(b"\r\n%s, counted once: %d ticks per call" % (name, ticks + 1000), out)

    def test_learned_figures_take_a_second_readings_surprises(self):
        # 1000 lines of random lengths, whose misses the model's table holds after one reading: a
        # second reading, as the learned calls find the text, leaves a few of them; new line
        # orders, as a text counted once, as many as the text's own first reading.
        record = sweep_fixture(self.processor_line())
        record["sweep"]["unseen"] = True
        record["sweep"]["fits"] += [dict(f, unseen=True) for f in record["sweep"]["fits"]]
        sweep = self.file("unseen.json", json.dumps(record).encode())
        lengths = random.Random(7)
        data = b"".join(b"x" * lengths.randrange(60) + b"\r\n" for _ in range(1000))
        out = self.predict(sweep, data).stdout
        counts = re.search(rb"(\d+)\s+surprises\s+\((\d+)\s+in\s+new\s+line\s+orders", out)
        self.assertIsNotNone(counts, out)
        learned, once = int(counts[1]), int(counts[2])
        self.assertGreater(once, 500, "most of the line ends of random lengths, counted once")
        self.assertLess(learned * 4, once, "a second reading finds what the first taught")

    def test_refusals(self):
        sample = target_path(self.file("sample.txt", crlf_text(10)))
        run_file = self.file("run.json", json.dumps({"schema": "linebench-run-2"}).encode())
        older = sweep_fixture("Other CPU")
        del older["sweep"]["surpriseModel"]
        older_file = self.file("older.json", json.dumps(older).encode())
        cases = [
            (["--predict", target_path(self.file("absent.json")), sample],
             rb"--predict \S+absent.json: [^\r]+"),
            (["--predict", target_path(run_file), sample],
             rb"--predict \S+run.json: a run without a sweep: --predict reads the --json file of "
             rb"a --sweep run"),
            # An older build's sweep: its cost per surprise is of surprises counted otherwise.
            (["--predict", target_path(older_file), sample],
             rb"--predict \S+older.json: its sweep counted surprises by an older model, this "
             rb"build as \"walk branches[^\r]+\": run --sweep again with this build"),
        ]
        for args, message in cases:
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, b"", args)
            self.assertRegex(result.stderr, b"^linebench: " + message + b"\r\n$")
        sweep = target_path(self.sweep("Other CPU"))
        for option in (["--repeat", "3"], ["--peers"], ["--unseen"], ["--processes", "2"],
                       ["--json", target_path(self.file("out.json"))]):
            assert_usage_error(self, run("--predict", sweep, *option, sample), re.escape(
                b"--predict and " + option[0].encode() + b" do not go together: --predict times "
                b"nothing and writes no file"))


def header_facts(path):
    """The string constants of the generated header, by name."""
    with open(path) as f:
        return dict(re.findall(r'inline constexpr const char (k\w+)\[\] = "(.*)";', f.read()))


def project_version():
    """The version that CMakeLists.txt declares."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        return re.search(r"^project\(linebench VERSION (\S+)", f.read(), re.M).group(1)


class Machines(TempDir):
    """--machines on the known saved runs of tests/fixtures/machines: the table in each format,
    nothing measured, and a run of another sample refused as --compare refuses it."""

    FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "machines")

    def fixture(self, name):
        return os.path.join(self.FIXTURES, name)

    def test_the_table_goes_to_each_format_and_nothing_is_measured(self):
        alpha, beta = self.fixture("alpha.json"), self.fixture("beta.json")
        result = run("--machines", alpha, beta)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.startswith(b"# Routines across machines\n"),
                        "Markdown on standard output in place of a report")
        self.assertIn(b"| CompteurLignes | **1.50x (95% 1.50 to 1.50)<br>2.7 GB/s (95% 2.7 to "
                      b"2.7)** (fastest contestant) | not timed |", result.stdout)
        csv, svg = self.file("table.csv"), self.file("table.svg")
        result = run("--machines", alpha, beta, "--csv", csv, "--svg", svg)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        with open(csv, "rb") as f:
            self.assertEqual(len(f.read().split(b"\r\n")), 1 + 6 + 1)
        with open(svg, "rb") as f:
            self.assertIn(b"Beta CPU (SSE2)", f.read())

    def test_a_run_of_another_sample_is_refused(self):
        cases = [("another size", "other_size.json", rb"another sample than .*alpha\.json"),
                 ("another text", "other_text.json", rb"another text of the same size"),
                 ("not a run", "missing.json", rb"cannot be read|No such file")]
        for what, name, message in cases:
            with self.subTest(what):
                result = run("--machines", self.fixture("alpha.json"), self.fixture(name))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertRegex(result.stderr, rb"^linebench: --machines \S+" +
                                 re.escape(name.encode()) + b": .*" + message)


class Version(unittest.TestCase):
    def test_version_prints_the_build_facts_and_nothing_else(self):
        facts = header_facts(FACTS)
        # The facts that are known without the header: the declared version, and which target
        # this binary is.
        target = "i686 Windows" if report_test.WINDOWS else "x86_64 Linux"
        commit = facts["kCommit"] or "unknown (not built from a git checkout)"
        expected = [
            "linebench " + project_version(),
            "commit: " + commit,
            "compiler: " + facts["kCompiler"],
            "counter flags: " + facts["kCounterFlags"],
            "build type: " + facts["kBuildType"],
            "target: " + target,
            "serves: paired rounds 1",
        ]
        result = run("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout, "".join(line + "\r\n" for line in expected).encode())

        # The counters are SSE2 designs: their flags must say SSE2 and nothing later, and in a
        # Release build the project's level must come last, past the cache's own.
        flags = facts["kCounterFlags"].split()
        self.assertIn("-msse2", flags)
        self.assertIn("-mno-sse3", flags)
        if facts["kBuildType"] == "Release":
            self.assertEqual([f for f in flags if f.startswith("-O")][-1], OPTIMIZE, flags)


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
                                         "cutTo": None, "error": "no such file", "fnv1a64": None,
                                         "crLfPairs": None, "lfBytes": None, "note": None,
                                         "addressMod4096": None})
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
    global FACTS, OPTIMIZE
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-facts", required=True, help="the build's generated build_facts.h")
    parser.add_argument("--optimize", required=True, help="the project's Release -O flag")
    own, rest = parser.parse_known_args(report_test.parse_arguments())
    FACTS, OPTIMIZE = own.build_facts, own.optimize
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
