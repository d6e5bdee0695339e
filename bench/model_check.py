#!/usr/bin/env python3
"""Compares what a saved sweep's cost model predicts for real files with what the files measure.

  model_check.py SWEEP.json... MEASURED.jsonl...
  model_check.py --paired SWEEP.json MEASURED.jsonl [SWEEP.json MEASURED.jsonl]...

SWEEP.json: one or more saved sweeps (--sweep --unseen --json), each run between the measured
runs: the prediction is the median of theirs, so that a drift of the shared machine's pace
between the sweep and the measurements (10% in memory within minutes here) falls on both.
MEASURED.jsonl: the lines of bench/real_files.cpp (linebench_real_files), learned or unseen, any
number of runs (processes). A run's figure for a file and routine is the least of its rounds, or
their median in a regime whose fits take their points' median ("fitsTake"), as the sweep's fits
take their points; the measured figure is the median of the runs' figures, and "agree" is the
largest run's figure over the smallest, the machine's own repeatability. Each line carries the
file's counts as the fits take them, counted by the harness with the program's own code: the
bytes its routine examines, and the surprises of the file as it is (learned) or in new line
orders (unseen, CountUnseenLineEnds, as --predict counts them), with the model that counted
them, which must be the sweep's. The prediction of a file uses the fit of the regime its size
falls in: the sweep's predicting fit
("all" shapes when it has one, else "random"), learned or unseen as the measurement was. Prints
one row per file, routine and texts, then predicted/measured per regime and routine, learned and
unseen, with ! past the target (10% in L3 and memory; 15% in L1 and L2, where it holds only if
the runs agree) and ~ where the runs themselves disagree by more than 5%.

With --paired, each sweep comes with the files measured in its own process, between its rounds
(linebench_real_files --sweep): each pair gives its own predicted/measured, free of the drift
between processes, and a cell is the median of the pairs' ratios, with their range in the rows.
"""
import json
import os
import statistics
import sys

def predict(fit, c):
    p = (fit["fixedCycles"] + fit["cyclesPerByte"] * c["bytes"] +
         fit["cyclesPerLineEnd"] * c["lineEnds"] + fit["cyclesPerBlock"] * c["blocks"])
    if fit.get("cyclesPerSurprise") is not None:
        p += fit["cyclesPerSurprise"] * c["surprises"]
    return p


def pick_fit(sweep, routine, size, unseen):
    mine = [f for f in sweep["fits"] if f["routine"] == routine and
            f.get("unseen", sweep["unseen"]) == unseen]
    fits = [f for f in mine if f["fromBytes"] <= size <= f["toBytes"]]
    if not fits:  # between two regimes' sizes: the nearer one's
        fits = sorted(mine, key=lambda f: min(abs(size - f["fromBytes"]), abs(size - f["toBytes"])))
    for shape in ("all", "random"):
        for f in fits:
            if f["lineShape"] == shape and f["refused"] is None:
                return f
    return None


def read_measured(names, sweep, sweep_name, measured, counts):
    """The lines of the files named into measured, (bytes, file's name, routine, unseen) to the
    runs' lines, and counts, the same key to the file's counts: files of one size stay apart."""
    for name in names:
        for line in open(name):
            m = json.loads(line)
            key = (m["bytes"], os.path.basename(m["file"]), m["routine"], m["unseen"])
            measured.setdefault(key, []).append(m)
            counts[key] = m["counts"]
            if sweep.get("surpriseModel") != m["surpriseModel"]:
                sys.exit("%s counted surprises otherwise (%s) than %s (%s): run its sweep again "
                         "with this build" % (sweep_name, sweep.get("surpriseModel",
                                                                    "an older model"),
                                              name, m["surpriseModel"]))


def main_paired(args):
    if len(args) % 2 != 0 or not args:
        sys.exit("usage: model_check.py --paired SWEEP.json MEASURED.jsonl...")
    pairs = []
    for sweep_name, name in zip(args[::2], args[1::2]):
        sweep = json.load(open(sweep_name))["sweep"]
        measured, counts = {}, {}
        read_measured([name], sweep, sweep_name, measured, counts)
        pairs.append((sweep, measured, counts))
    sweep = pairs[0][0]
    takes = {r["name"]: r.get("fitsTake", "leastCycles") for r in sweep["regimes"]}
    print("%-22s %-7s %-7s %10s %9s %13s %6s  %s" % (
        "routine", "regime", "texts", "bytes", "pred/meas", "range", "agree", "file"))
    summary = {}
    for key in sorted(pairs[0][1]):
        size, file, routine, unseen = key
        ratios, figures, regime = [], [], None
        for s, measured, counts in pairs:
            fit = pick_fit(s, routine, size, unseen)
            if fit is None or key not in measured:
                continue
            regime = fit["regime"]
            m = measured[key][0].get(takes.get(regime, "leastCycles"), measured[key][0]["medianCycles"])
            ratios.append(predict(fit, counts[key]) / m)
            figures.append(m)
        if not ratios:
            continue
        r = statistics.median(ratios)
        agree = max(figures) / min(figures)
        print("%-22s %-7s %-7s %10d %9.3f %6.3f-%6.3f %6.3f  %s" % (
            routine, regime, "unseen" if unseen else "learned", size, r, min(ratios), max(ratios),
            agree, file))
        summary.setdefault((regime, routine, unseen), []).append((r, agree))
    print()
    print("the runs' agreement is that of the files' own figures between processes, which the "
          "pairing takes out of the ratios")
    print_summary([g["name"] for g in sweep["regimes"]], sweep["routines"], summary)


def main():
    args = sys.argv[1:]
    if args and args[0] == "--paired":
        main_paired(args[1:])
        return
    sweeps = [json.load(open(a))["sweep"] for a in args if a.endswith(".json")]
    sweep = sweeps[0]
    measured, counts = {}, {}
    read_measured([a for a in args if not a.endswith(".json")], sweep, args[0], measured, counts)
    print("%-22s %-7s %-7s %10s %12s %12s %9s %6s  %s" % (
        "routine", "regime", "texts", "bytes", "predicted", "measured", "pred/meas", "agree",
        "file"))
    summary = {}
    takes = {r["name"]: r.get("fitsTake", "leastCycles") for r in sweep["regimes"]}
    for (size, file, routine, unseen), lines in sorted(measured.items()):
        c = counts[(size, file, routine, unseen)]
        fit = pick_fit(sweep, routine, size, unseen)
        take = takes.get(fit["regime"], "leastCycles") if fit else "leastCycles"
        runs = [m.get(take, m["medianCycles"]) for m in lines]
        m = statistics.median(runs)
        agree = max(runs) / min(runs)
        fits = [f for f in (pick_fit(s, routine, size, unseen) for s in sweeps) if f]
        p = statistics.median(predict(f, c) for f in fits) if fit else None
        regime = fit["regime"] if fit else "-"
        print("%-22s %-7s %-7s %10d %12s %12.0f %9s %6.3f  %s" % (
            routine, regime, "unseen" if unseen else "learned", size,
            "-" if p is None else "%.0f" % p, m, "-" if p is None else "%.3f" % (p / m), agree,
            file))
        if p is not None:
            summary.setdefault((regime, routine, unseen), []).append((p / m, agree))
    print()
    print_summary([r["name"] for r in sweep["regimes"]], sweep["routines"], summary)


def mark(regime, ratio, agree):
    """The target's mark of one cell: ! past it (10% in L3 and memory, 15% in L1 and L2), ~ where
    the measured runs themselves lie over 5% apart; in L1 and L2 the target holds only where they
    agree, so there ~ takes the place of !."""
    target = 0.10 if regime in ("L3", "memory") else 0.15
    missed = abs(ratio - 1) > target
    if regime in ("L3", "memory"):
        return ("!" if missed else "") + ("~" if agree > 1.05 else "")
    return "~" if agree > 1.05 else ("!" if missed else "")


def print_summary(regimes, routines, summary):
    """One row per routine and texts, one cell per regime: summary maps (regime, routine, unseen)
    to each file's (predicted/measured, agreement of the runs); a cell gives the median file's
    ratio and the widest agreement, the mark of the file furthest from 1, and with several files
    their range after it."""
    regimes = [r for r in regimes if any(k[0] == r for k in summary)]
    routines = sorted({k[1] for k in summary}, key=list(routines).index)
    print("predicted/measured (agreement of the runs); ! past the target, ~ runs apart by over 5%")
    width = 30 if any(len(f) > 1 for f in summary.values()) else 18
    print("%-22s %-8s" % ("routine", "texts") + "".join("%*s" % (width, r) for r in regimes))
    for routine in routines:
        for unseen in (False, True):
            cells = []
            for r in regimes:
                files = summary.get((r, routine, unseen))
                if files is None:
                    cells.append("%*s" % (width, "-"))
                    continue
                ratios = [f[0] for f in files]
                v = (statistics.median(ratios), max(f[1] for f in files))
                marked = max(ratios, key=lambda x: abs(x - 1))  # the worst file sets the mark
                cell = "%.3f (%.3f)%-2s" % (v[0], v[1], mark(r, marked, v[1]))
                if len(files) > 1:
                    cell += " %.3f-%.3f" % (min(ratios), max(ratios))
                cells.append("%*s" % (width, cell))
            print("%-22s %-8s" % (routine, "unseen" if unseen else "learned") + "".join(cells))


if __name__ == "__main__":
    main()
