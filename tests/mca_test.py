#!/usr/bin/env python3
"""bench/mca.sh's measured column, read from a sweep report as the program prints it
(tests/fixtures/sweep_report.txt, a real `linebench --sweep`): each contestant's L1 fit on fixed
line lengths in core cycles, 16 x per byte + 0.5 x per line end (orenv_CountFileLines: no line
ends). The report's columns have moved before; the figures must stay those of its core columns."""
import argparse
import pathlib
import subprocess
import sys

# From the fixture's core columns (per byte, per line end), worked out by hand.
EXPECTED = {
    "orenv_CountFileLines": 16 * 0.0327,
    "getlinesQX": 16 * 0.0446 + 0.5 * 2.34,
    "getlines": 16 * 0.0645 + 0.5 * 1.76,
    "CompteurLignes": 16 * 0.0410 + 0.5 * 2.40,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", type=pathlib.Path, required=True)
    root = parser.parse_args().root
    out = subprocess.run(["bash", str(root / "bench/mca.sh"), "-m", "-s",
                          str(root / "tests/fixtures/sweep_report.txt")],
                         capture_output=True, text=True, check=True).stdout
    got = {name: float(value) for name, value in (line.split() for line in out.splitlines())}
    faults = [f"{name}: measured {got.get(name)}, expected {want:.2f}"
              for name, want in EXPECTED.items()
              if name not in got or abs(got[name] - want) > 0.006]
    for fault in faults:
        print(fault)
    print("mca.sh: the measured column holds" if not faults else f"mca.sh: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
