#!/usr/bin/env python3
"""Compares linebench --predict's figures for real files with linebench --repeat's on them.

  predict_check.py PREDICTED.txt MEASURED.json [PREDICTED.txt MEASURED.json ...]

Each pair is one run of one file: PREDICTED.txt the console output of `linebench --predict
SWEEP.json FILE` (which writes no JSON) from that run's sweep, MEASURED.json the --json output of
`linebench --repeat N --unseen FILE` in its own process after it (bench/model.sh --linebench).
A process's figure is its row's: the median ticks per call over its rounds, learned and unseen,
what a user's run reports; the least of its rounds, the statistic the sweep fits in a core's own
levels, is given beside it; and the prediction times the median of the sweep's rounds over their
fastest in the regime, which --predict states beside it (what a median of rounds reads at the
sweep's pace), against the row: in a regime whose fits take each text's median round (a level
other cores share, and memory), the prediction itself. Per regime and contestant it prints the
median over the runs of predicted/measured, their range, and the agreement of the measurements: the largest process figure over the smallest. The
marks are bench/model_check.py's. Then, per file, each process's core clock per tick, where its
sample lay in its page and each contestant's placement, the things besides the predictor that
move one process's figure from another's.
"""
import json
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_check  # noqa: E402  (the marks and the summary table, one copy for both checks)

HEADER = re.compile(r"^Predicted by the sweep in .*: (\d+) bytes,")
REGIME = re.compile(r"^Regime (\S+),")
FIGURE = re.compile(r"^(\S+?)(?:, (learned|counted once))?: (\d+) ticks per call")
SPREAD = re.compile(r"the sweep's rounds here ([\d.]+)x its fastest \(median\)")
MEDIAN_FIT = re.compile(r"the sweep's rounds here up to [\d.]+x their median")


def read_prediction(path):
    """The file's bytes, regime and {(routine, unseen): (ticks per call, the sweep's median round
    over its fastest, 1 where the fit took the median, or None)} of one --predict output; a
    routine's line without the texts' name is its learned fit's."""
    size, regime, figures = None, None, {}
    for line in open(path, encoding="utf-8", errors="replace"):
        if HEADER.match(line):
            size = int(HEADER.match(line).group(1))
        elif REGIME.match(line):
            regime = REGIME.match(line).group(1)
        elif FIGURE.match(line):
            name, unseen, ticks = FIGURE.match(line).groups()
            spread = SPREAD.search(line)
            pace = (float(spread.group(1)) if spread else 1.0 if MEDIAN_FIT.search(line)
                    else None)
            figures[(name, unseen == "counted once")] = (float(ticks), pace)
    if size is None or regime is None:
        sys.exit("predict_check.py: %s is not the output of linebench --predict" % path)
    return size, regime, figures


def read_measurement(path):
    """The run's sample size, {(routine, unseen): (median, least) ticks per call} and what sets
    a process apart: its clock, sample address and placements."""
    run = json.load(open(path))
    figures, placements = {}, {}
    for r in run["contestants"]:
        if r.get("medianTicksPerCall") is None:
            continue
        figures[(r["name"], False)] = (r["medianTicksPerCall"], min(r["cyclesPerCall"]))
        if r.get("unseen") and r["unseen"].get("medianTicksPerCall") is not None:
            u = r["unseen"]
            figures[(r["name"], True)] = (u["medianTicksPerCall"], min(u["cyclesPerCall"]))
        placements[r["name"]] = (r.get("placement") or {}).get("index", 0)
    process = {"clock": run.get("coreClockPerTsc"),
               "address": run["sample"].get("addressMod4096"), "placements": placements}
    return run["sample"]["size"], figures, process


def collect(pairs):
    """Per (regime, routine, unseen): the runs' (predicted, median, least, predicted at the
    sweep's median pace or None); per file, its processes."""
    cells, processes, order = {}, {}, []
    for predicted, measured in pairs:
        size, regime, prediction = read_prediction(predicted)
        msize, figures, process = read_measurement(measured)
        if size != msize:
            sys.exit("predict_check.py: %s predicts %d bytes, %s timed %d" %
                     (predicted, size, measured, msize))
        processes.setdefault((size, regime), []).append((figures, process))
        for key, (median, least) in figures.items():
            if key in prediction:
                ticks, spread = prediction[key]
                cells.setdefault((regime, key[0], key[1]), []).append(
                    (ticks, median, least, None if spread is None else ticks * spread))
                if key[0] not in order:
                    order.append(key[0])
    return cells, processes, order


def cell_text(runs, column, regime, predicted=0):
    """One cell of a regime's table: runs are (predicted, median, least, paced); column picks the
    measured figure and predicted the prediction (0 the fit's, 3 the fit's at the sweep's pace);
    blank where a run's prediction has no pace."""
    if any(r[predicted] is None for r in runs):
        return None, None, " " * 28
    ratios = [r[predicted] / r[column] for r in runs]
    figures = [r[column] for r in runs]
    ratio, agree = statistics.median(ratios), max(figures) / min(figures)
    return ratio, agree, "%6.3f %5.2f-%-5.2f %6.3f %-2s" % (
        ratio, min(ratios), max(ratios), agree, model_check.mark(regime, ratio, agree))


def print_regimes(cells, order):
    regimes = [r for r in ("L1", "L2", "L3", "memory") if any(k[0] == r for k in cells)]
    regimes += sorted({k[0] for k in cells} - set(regimes))
    summary = {}
    for regime in regimes:
        runs = max(len(v) for k, v in cells.items() if k[0] == regime)
        print("%s: predicted/measured, median of %d runs, their range, agreement of the measured "
              "processes (largest/smallest); ! past the target, ~ processes apart by over 5%%"
              % (regime, runs))
        print("%-22s %-8s %11s %11s %30s %36s %30s" % (
            "routine", "texts", "predicted", "measured", "row median: ratio range agree",
            "least of rounds: ratio range agree", "at the sweep's pace: ratio range"))
        for routine in order:
            for unseen in (False, True):
                runs = cells.get((regime, routine, unseen))
                if not runs:
                    continue
                ratio, agree, median_cell = cell_text(runs, 1, regime)
                least_cell = cell_text(runs, 2, regime)[2]
                paced_cell = cell_text(runs, 1, regime, predicted=3)[2]
                summary.setdefault((regime, routine, unseen), []).append((ratio, agree))
                print("%-22s %-8s %11.0f %11.0f %30s %36s %30s" % (
                    routine, "unseen" if unseen else "learned",
                    statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
                    median_cell, least_cell, paced_cell))
        print()
    model_check.print_summary(regimes, order, summary)


def print_processes(processes, order):
    print()
    print("each process: core clock per tick, the sample's address mod 4096, then per contestant "
          "its placement and learned row median in ticks")
    for (size, regime), runs in sorted(processes.items()):
        print("%s (%d bytes)" % (regime, size))
        for figures, p in runs:
            clock = "-" if p["clock"] is None else "%.3f" % p["clock"]
            print("  clock %s  address %4s  " % (clock, p["address"]) + "  ".join(
                "%s p%d %.0f" % (name, p["placements"].get(name, 0), figures[(name, False)][0])
                for name in order if (name, False) in figures))


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__)
    cells, processes, order = collect(zip(args[::2], args[1::2]))
    print_regimes(cells, order)
    print_processes(processes, order)


if __name__ == "__main__":
    main()
