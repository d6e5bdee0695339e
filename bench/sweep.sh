#!/usr/bin/env bash
# The sweep's run time, fits and holdout predictions against their targets, natively and under Wine.
#
# The sweep's benchmark checks, which no test may make, natively and under Wine:
#  - its run time: `linebench --sweep` and `linebench --sweep --peers`, each under 120 s (the aim
#    is 90 s);
#  - every regime's fit, the cost per block with a line end beside the other three, with the
#    terms' variance inflation;
#  - whether it predicts: the sweep measures a real-looking holdout text in every regime that no
#    fit sees, and each contestant's median there must come within 15% of what its random-lengths
#    fit for that regime predicts (predicted/measured from 0.85 to 1.15); each row shows the
#    holdout's own spread over the rounds (slowest / fastest round), which says how much of a miss
#    the machine's noise can explain;
#  - the same prediction through the designed timed section, reported but not checked: a
#    real-looking text of the largest holdout size that fits the sample buffer
#    (bench/make_real_text.py, another generator), timed with --repeat 11 in a process of its
#    own. On the shared build machine a process of a few seconds may meet the machine in another
#    state than the sweep's minute did: every routine 1.5 times slower, a neighbour on the same
#    core, so a miss here is a difference of moments as much as of the model; the holdout rows,
#    measured in the sweep's own rounds, are the check.
#
#   bench/sweep.sh [native] [windows]     (both by default)
#
# Every run is pinned with taskset to one processor, the least busy one over a second unless
# LINEBENCH_CPU names one: the machine is shared. Builds what is missing; writes build/bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
. "$root/scripts/builds.sh"
bench_output "$root/build/bench"
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=(native windows)

bench_choose_cpu

# Seconds a command takes, its output kept in $out/$name.txt.
timed() {
  local name=$1 seconds
  shift
  seconds=$(bench_seconds "$out/$name.txt" "$@")
  python3 -c "print('%.1f' % $seconds)"
}

check_time() {
  local what=$1 seconds=$2
  python3 - "$what" "$seconds" <<'PY'
import sys
what, seconds = sys.argv[1], float(sys.argv[2])
print("%s: %.1f s%s" % (what, seconds, "" if seconds < 90 else " (over the 90 s aim)"))
if seconds >= 120:
    print("%s took %.1f s, over 120 s" % (what, seconds), file=sys.stderr)
    sys.exit(1)
PY
}

# Every fit of a sweep's JSON, four costs with half their 95% intervals, r2 and the largest
# variance inflation of its three counts.
report_fits() {
  python3 - "$1" <<'PY'
import json, sys
sweep = json.load(open(sys.argv[1]))["sweep"]
print("%-22s %-7s %-7s %12s %16s %14s %14s %6s %5s" % (
    "routine", "regime", "lines", "fixed", "per byte", "per line end", "per block", "r2", "VIF"))
for f in sweep["fits"]:
    head = "%-22s %-7s %-7s" % (f["routine"], f["regime"], f["lineShape"])
    if f["refused"] is not None:
        print(head, "no fit:", f["refused"])
        continue
    i = f["interval95"]
    def cost(key, decimals):
        half = (i[key][1] - i[key][0]) / 2
        return "%.*f±%.*f" % (decimals, f[key], decimals, half)
    print(head, "%12s %16s %14s %14s %6.3f %5.0f" % (
        cost("fixedCycles", 0), cost("cyclesPerByte", 4), cost("cyclesPerLineEnd", 2),
        cost("cyclesPerBlock", 2), f["r2"], max(f["varianceInflation"].values())))
PY
}

# The holdout rows of a sweep's JSON: predicted/measured per regime and contestant, and the
# holdout's spread over the rounds (slowest / fastest). Fails when a contestant misses by more
# than 15%. Beside each row, the same prediction made from the fastest round of every point, the
# fit refitted here the way the sweep fits (weighted by 1 / cycles^2, centred normal equations):
# a disturbance only ever lengthens a measurement, so where the medians miss and the fastest
# rounds do not, the miss is the machine's, not the model's.
report_holdout() {
  python3 - "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
sweep = doc["sweep"]
contestants = {r["name"] for r in doc["contestants"]}

def fit(points):
    """fixed, per byte, per line end, per block by weighted least squares; None if singular."""
    w = [1 / max(p[3], 1) ** 2 for p in points]
    sw = sum(w)
    m = [sum(wi * p[j] for wi, p in zip(w, points)) / sw for j in range(4)]
    a = [[sum(wi * (p[j] - m[j]) * (p[k] - m[k]) for wi, p in zip(w, points)) for k in range(3)]
         + [sum(wi * (p[j] - m[j]) * (p[3] - m[3]) for wi, p in zip(w, points))] for j in range(3)]
    for col in range(3):
        pivot = max(range(col, 3), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        if a[col][col] == 0:
            return None
        for r in range(3):
            if r != col:
                f = a[r][col] / a[col][col]
                a[r] = [x - f * y for x, y in zip(a[r], a[col])]
    slopes = [a[j][3] / a[j][j] for j in range(3)]
    return [m[3] - sum(s * mj for s, mj in zip(slopes, m))] + slopes

fastest = {}
for p in sweep["points"]:
    fastest[(p["routine"], p["bytes"], p["lineShape"], p["meanLineLength"])] = (
        p["bytes"], p["lineEnds"], p["blocksWithLineEnd"], min(p["cyclesPerCall"]), p)
worst, missed = 1.0, []
print("%-22s %-7s %10s %10s %10s %12s %12s %9s %7s %9s" % (
    "routine", "regime", "bytes", "line ends", "blocks", "predicted", "measured", "pred/meas",
    "spread", "fastest"))
for h in sweep["holdout"]:
    point = fastest[(h["routine"], h["bytes"], "holdout", 0)]
    spread = max(point[4]["cyclesPerCall"]) / max(1, point[3])
    ratio, quick = h["predictedOverMeasured"], "-"
    regime = [r for r in sweep["regimes"] if r["name"] == h["regime"]]
    if regime:
        r = regime[0]
        c = fit([v[:4] for k, v in fastest.items() if k[0] == h["routine"] and k[2] == "random"
                 and r["fromBytes"] <= k[1] <= r["toBytes"]])
        if c is not None:
            predicted = c[0] + c[1] * point[0] + c[2] * point[1] + c[3] * point[2]
            quick = "%.3f" % (predicted / point[3])
    print("%-22s %-7s %10d %10d %10d %12s %12.0f %9s %7.2f %9s" % (
        h["routine"], h["regime"], h["bytes"], h["lineEnds"], h["blocksWithLineEnd"],
        "-" if h["predictedCycles"] is None else "%.0f" % h["predictedCycles"],
        h["measuredCycles"], "-" if ratio is None else "%.3f" % ratio, spread, quick))
    if h["routine"] in contestants:
        if ratio is None or not 0.85 <= ratio <= 1.15:
            missed.append("%s in %s (%s)" % (h["routine"], h["regime"],
                                             "none" if ratio is None else "%.3f" % ratio))
        elif abs(ratio - 1) > abs(worst - 1):
            worst = ratio
if missed:
    print("contestants more than 15% off: " + ", ".join(missed), file=sys.stderr)
    sys.exit(1)
print("every contestant within 15%% in every regime; worst %.3f" % worst)
PY
}

# The largest holdout size of a sweep's JSON that fits the sample buffer.
sample_size() {
  python3 - "$1" <<'PY'
import json, sys
sweep = json.load(open(sys.argv[1]))["sweep"]
print(max(h["bytes"] for h in sweep["holdout"] if h["bytes"] <= 1000000))
PY
}

# The designed timed section's medians (--repeat 11) on the text beside the prediction of each
# contestant's random-lengths fit for the text's regime, counting its blocks as the sweep does.
# Reports; fails only when the files do not hold what it reads.
check_sample_path() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, statistics, sys
sweep = json.load(open(sys.argv[1]))["sweep"]
run = json.load(open(sys.argv[2]))
text = open(sys.argv[3], "rb").read()
size, line_ends = len(text), text.count(b"\r\n")
assert text.count(b"\n") == line_ends, "a CR LF text: one count serves both rules"
block = sweep["blockBytes"]
blocks = sum(1 for at in range(0, size, block) if b"\n" in text[at:at + block])
worst = 0
for routine in run["contestants"]:
    fit = [f for f in sweep["fits"] if f["routine"] == routine["name"]
           and f["lineShape"] == "random" and f["fromBytes"] <= size <= f["toBytes"]][0]
    if fit["refused"] is not None:
        print("%-22s no fit: %s" % (routine["name"], fit["refused"]))
        continue
    predicted = (fit["fixedCycles"] + fit["cyclesPerByte"] * size +
                 fit["cyclesPerLineEnd"] * line_ends + fit["cyclesPerBlock"] * blocks)
    measured = statistics.median(routine["cyclesPerCall"])
    worst = max(worst, abs(predicted / measured - 1))
    print("%-22s %-7s predicted %9.0f  measured %9.0f  predicted/measured %.3f" % (
        routine["name"], fit["regime"], predicted, measured, predicted / measured))
print("text: %d bytes, %d line ends, %d blocks with a line end; worst %.1f%% off" % (
    size, line_ends, blocks, 100 * worst))
PY
}

status=0
for target in "${targets[@]}"; do
  case $target in
    native) binary="$root/build/native/linebench" ;;
    windows)
      binary="$root/build/windows/linebench.exe"
      export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all
      ;;
    *)
      echo "bench/sweep.sh: no target named '$target' (native, windows)" >&2
      exit 2
      ;;
  esac
  LINEBENCH_JOBS=${LINEBENCH_JOBS:-6} linebench_build "$target" --target linebench >/dev/null
  run=(bench_pinned "$cpu" "$binary")
  echo "=== $target"
  seconds=$(timed "sweep-$target" "${run[@]}" --sweep --json "$out/sweep-$target.json" \
    --svg "$out/sweep-$target.svg" --markdown "$out/sweep-$target.md")
  check_time "$target sweep" "$seconds" || status=1
  seconds=$(timed "sweep-peers-$target" "${run[@]}" --sweep --peers \
    --json "$out/sweep-peers-$target.json")
  check_time "$target sweep --peers" "$seconds" || status=1
  echo "--- fits"
  report_fits "$out/sweep-$target.json"
  echo "--- holdout texts, predicted from each regime's random-lengths fit"
  report_holdout "$out/sweep-$target.json" || status=1
  echo "--- the timed section on a real-looking text"
  size=$(sample_size "$out/sweep-$target.json")
  python3 "$root/bench/make_real_text.py" "$out/real-$size.txt" "$size"
  # Under Wine a Unix path is a path from the root of drive Z:.
  timed "predict-$target" "${run[@]}" --repeat 11 --json "$out/predict-$target.json" \
    "$out/real-$size.txt" >/dev/null
  check_sample_path "$out/sweep-$target.json" "$out/predict-$target.json" "$out/real-$size.txt"
done
exit $status
