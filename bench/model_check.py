#!/usr/bin/env python3
"""Compares what a saved sweep's cost model predicts for real files with what the files measure.

  model_check.py SWEEP.json MEASURED.jsonl... -- FILE...

MEASURED.jsonl: the lines of bench/real_files.cpp (linebench_real_files), learned or unseen, any
number of runs (each routine's figure is the median of the runs' medians, and the spread of the
runs' medians is shown beside it). The prediction of a file uses the fit of the regime its size
falls in: the sweep's predicting fit ("all" shapes when it has one, else "random"), learned or
unseen as the measurement was. Prints predicted/measured per regime and routine.
"""
import json
import statistics
import sys

BLOCK = 32


def counts(path, history):
    text = open(path, "rb").read()
    per_block = [0] * ((len(text) + BLOCK - 1) // BLOCK)
    at = text.find(b"\n")
    while at >= 0:
        per_block[at // BLOCK] += 1
        at = text.find(b"\n", at + 1)
    seen, h, missed = {}, (0,) * history, 0
    for n in per_block:
        n = min(n, 7)
        if seen.get(h, 0) != n:
            missed += 1
        seen[h] = n
        h = h[1:] + (n,)
    return {"bytes": len(text), "lineEnds": text.count(b"\n"),
            "blocks": sum(1 for n in per_block if n), "surprises": missed}


def predict(fit, c):
    p = (fit["fixedCycles"] + fit["cyclesPerByte"] * c["bytes"] +
         fit["cyclesPerLineEnd"] * c["lineEnds"] + fit["cyclesPerBlock"] * c["blocks"])
    if fit.get("cyclesPerSurprise") is not None:
        p += fit["cyclesPerSurprise"] * c["surprises"]
    return p


def pick_fit(sweep, routine, size, unseen):
    fits = [f for f in sweep["fits"] if f["routine"] == routine and
            f["fromBytes"] <= size <= f["toBytes"] and f.get("unseen", sweep["unseen"]) == unseen]
    if not fits:  # between two regimes' sizes: the nearer one's
        fits = sorted((f for f in sweep["fits"] if f["routine"] == routine and
                       f.get("unseen", sweep["unseen"]) == unseen),
                      key=lambda f: min(abs(size - f["fromBytes"]), abs(size - f["toBytes"])))
    for shape in ("all", "random"):
        for f in fits:
            if f["lineShape"] == shape and f["refused"] is None:
                return f
    return None


def main():
    args = sys.argv[1:]
    cut = args.index("--")
    sweep = json.load(open(args[0]))["sweep"]
    measured = {}
    for name in args[1:cut]:
        for line in open(name):
            m = json.loads(line)
            measured.setdefault((m["bytes"], m["routine"], m["unseen"]), []).append(m["medianCycles"])
    history = sweep.get("surpriseHistory", 4)
    print("%-22s %-7s %-7s %10s %12s %12s %9s %7s" % (
        "routine", "regime", "text", "bytes", "predicted", "measured", "pred/meas", "runs"))
    for path in args[cut + 1:]:
        c = counts(path, history)
        for (size, routine, unseen), runs in sorted(measured.items()):
            if size != c["bytes"]:
                continue
            fit = pick_fit(sweep, routine, size, unseen)
            m = statistics.median(runs)
            spread = max(runs) / min(runs)
            p = predict(fit, c) if fit else None
            print("%-22s %-7s %-7s %10d %12s %12.0f %9s %7.2f" % (
                routine, fit["regime"] if fit else "-", "unseen" if unseen else "learned", size,
                "-" if p is None else "%.0f" % p, m, "-" if p is None else "%.3f" % (p / m), spread))


if __name__ == "__main__":
    main()
