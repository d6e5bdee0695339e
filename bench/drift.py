#!/usr/bin/env python3
"""How fast the machine's pace moves, from the lines of bench/drift.cpp (linebench_drift).

  drift.py DRIFT.txt

Per file and routine, each second's median ticks per byte; then the stretch's median with its
10th and 90th percentiles, and for each lag the median and 90th percentile of |log| of a second's
figure over the figure LAG seconds before it ("from t") and over the whole stretch's median
("from the median"). Where "from t" is the larger, a figure measured now says less about one
measured LAG seconds later than the stretch's median does: a calibration of the pace at one
moment does not carry to a run that long after it.
"""
import math
import statistics
import sys

LAGS = (1, 5, 15, 30, 60, 120)


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: drift.py DRIFT.txt")
    seconds = {}
    for line in open(sys.argv[1]):
        at, size, routine, pace = line.split()
        seconds.setdefault((int(size), routine), {}).setdefault(int(float(at)), []).append(
            float(pace))
    print("%-10s %-22s %8s %8s %8s  %s" % ("bytes", "routine", "median", "p10", "p90",
                                             "lag: |log| from t / from the median (p90)"))
    for (size, routine), by_second in sorted(seconds.items()):
        second = {s: statistics.median(v) for s, v in by_second.items()}
        m = statistics.median(second.values())
        cells = []
        for lag in LAGS:
            later = [s for s in second if s + lag in second]
            if len(later) < 10:
                continue
            from_t = [abs(math.log(second[s + lag] / second[s])) for s in later]
            from_m = [abs(math.log(second[s + lag] / m)) for s in later]
            cells.append("%ds %.3f/%.3f (%.2f/%.2f)" % (
                lag, statistics.median(from_t), statistics.median(from_m), pct(from_t, 0.9),
                pct(from_m, 0.9)))
        print("%-10d %-22s %8.4f %8.4f %8.4f  %s" % (
            size, routine, m, pct(second.values(), 0.1), pct(second.values(), 0.9),
            "  ".join(cells)))


if __name__ == "__main__":
    main()
