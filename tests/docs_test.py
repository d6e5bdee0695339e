#!/usr/bin/env python3
"""The documents a reader follows: every relative link in README.md and docs/*.md names a file
that exists and, with a #fragment, a heading of that file (as GitHub makes its anchors); every
path of the tree they quote in code (`bench/sweep.sh`) exists; and the README's first screen
holds the two commands, the program's path and the question table."""
import argparse
import pathlib
import re
import sys
import tempfile
import unittest

FIRST_SCREEN = 60  # lines a newcomer reads before scrolling
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")
# A path of the tree in a code span: from one of its top folders; build/ is made, not kept.
TREE_PATH = re.compile(r"`((?:\.ci|bench|cmake|docs|fuzz|scripts|src|tests)/[\w./-]*)`")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose(text):
    """The text outside code: fenced blocks and inline code spans become blank, so that a
    bracket in an example is not read as a link, nor a comment line of a shell block as a
    heading. Line numbers stay those of the file."""
    lines, fenced = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            lines.append("")
            continue
        lines.append("" if fenced else re.sub(r"`[^`]*`", "``", line))
    return lines


def anchors(text):
    """The anchors GitHub gives the headings of a Markdown text: lower case, code marks and
    punctuation dropped, blanks as hyphens, and -1, -2... after a repeated one."""
    seen, result = {}, set()
    raw = text.split("\n")
    for number, line in enumerate(prose(text)):
        if not HEADING.match(line):
            continue
        title = HEADING.match(raw[number]).group(2).replace("`", "")
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


def broken_links(root):
    """Each relative link of README.md and docs/*.md that leads nowhere, as 'file:line: link'."""
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    for document in documents:
        for number, line in enumerate(prose(document.read_text(encoding="utf-8")), 1):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):  # https:, mailto: and the like
                    continue
                path, _, fragment = target.partition("#")
                linked = (document.parent / path).resolve() if path else document
                where = "%s:%d: %s" % (document.relative_to(root), number, target)
                if not linked.exists():
                    faults.append(where + " (no such file)")
                elif fragment and (linked.suffix != ".md" or
                                   fragment not in anchors(linked.read_text(encoding="utf-8"))):
                    faults.append(where + " (no such heading)")
    return faults


def stale_paths(root):
    """Each path of the tree quoted in README.md or docs/*.md that is not there, as 'file: path'.
    A path with a placeholder in capitals (src/counters/NAME.cpp) names no one file."""
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    for document in documents:
        for path in TREE_PATH.findall(document.read_text(encoding="utf-8")):
            if re.search(r"[A-Z]{2,}", path) or (root / path).exists():
                continue
            faults.append("%s: %s" % (document.relative_to(root), path))
    return sorted(set(faults))


def first_screen_gaps(readme):
    """What the README's first screen lacks of what a newcomer looks for there."""
    screen = "\n".join(readme.read_text(encoding="utf-8").split("\n")[:FIRST_SCREEN])
    wanted = {
        "the run command": "`scripts/run.sh [SAMPLE]`",
        "the test command": "`scripts/test.sh`",
        "the program's path": "`build/native/linebench`",
        "the question table's heading": "| question | command |",
    }
    gaps = [what for what, text in wanted.items() if text not in screen]
    table = screen[screen.find("| question | command |"):].split("\n")
    rows = [line for line in table[2:] if line.startswith("|")]
    if len(rows) < 4:
        gaps.append("the question table's rows (%d of at least 4)" % len(rows))
    return gaps


class Checker(unittest.TestCase):
    """The checker on small fixtures: what it must find and what it must let pass."""

    def test_cases(self):
        cases = [
            ("a link to a heading that is there", "# The sweep\n[a](#the-sweep)\n", []),
            ("a repeated heading's second anchor", "## Usage\n## Usage\n[a](#usage-1)\n", []),
            ("code marks and punctuation left out", "### `--sweep`: the model\n"
             "[a](#--sweep-the-model)\n", []),
            ("a link inside code is no link", "```\n[a](#nowhere)\n```\n`[b](#nowhere)`\n", []),
            ("a shell comment in a code block is no heading", "```\n# Nowhere\n```\n"
             "[a](#nowhere)\n", ["README.md:4: #nowhere (no such heading)"]),
            ("a missing heading", "# Usage\n[a](#usage-1)\n",
             ["README.md:2: #usage-1 (no such heading)"]),
            ("a missing file", "[a](docs/none.md)\n", ["README.md:1: docs/none.md (no such file)"]),
            ("a heading of another file", "[a](docs/b.md#two)\n[b](docs/b.md#one)\n",
             ["README.md:2: docs/b.md#one (no such heading)"]),
            ("a web link is not followed", "[a](https://example.org/#x)\n", []),
        ]
        for what, readme, faults in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                root = pathlib.Path(directory)
                (root / "docs").mkdir()
                (root / "docs" / "b.md").write_text("# Two\n[back](../README.md)\n")
                (root / "README.md").write_text(readme)
                self.assertEqual(broken_links(root), faults)

    def test_paths(self):
        cases = [
            ("a path that is there", "`docs/b.md` and `docs/`", []),
            ("a path that is not", "run `scripts/gone.sh` first", ["README.md: scripts/gone.sh"]),
            ("a placeholder", "`src/counters/NAME.cpp`", []),
            ("a made tree", "`build/native/linebench`", []),
        ]
        for what, readme, faults in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                root = pathlib.Path(directory)
                (root / "docs").mkdir()
                (root / "docs" / "b.md").write_text("# B\n")
                (root / "README.md").write_text(readme)
                self.assertEqual(stale_paths(root), faults)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, type=pathlib.Path, help="the source tree")
    args, rest = parser.parse_known_args()
    root = args.root.resolve()

    class Documents(unittest.TestCase):
        def test_every_relative_link_resolves(self):
            self.assertEqual(broken_links(root), [])

        def test_every_quoted_path_exists(self):
            self.assertEqual(stale_paths(root), [])

        def test_the_first_screen_answers_a_newcomer(self):
            self.assertEqual(first_screen_gaps(root / "README.md"), [])

    suite = unittest.TestSuite()
    for case in (Checker, Documents):
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(case))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
