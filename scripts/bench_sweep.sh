#!/usr/bin/env bash
# The sweep's benchmark checks, which no test may make: the run time of
# `linebench --sweep --json s.json --svg s.svg` natively and under Wine (under 90 s), and whether
# the sweep predicts: on a real-looking CR LF text it has never seen (scripts/make_real_text.py),
# each contestant's fitted model for random lines, in the cache regime of the text's size, must
# come within 30% of the median it measures with --repeat 11.
#
#   scripts/bench_sweep.sh [native] [windows]     (both by default)
#
# Both runs are pinned with taskset to one processor, the least busy one over a second unless
# LINEBENCH_CPU names one: the machine is shared. Builds what is missing; writes build/bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench_lib.sh"
. "$root/scripts/builds.sh"
out="$root/build/bench"
mkdir -p "$out"
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=(native windows)

cpu=${LINEBENCH_CPU:-$(bench_quietest_cpu 1)}
echo "pinned to processor $cpu"

# Seconds a command takes, its output kept in $out/$name.txt.
timed() {
  local name=$1 seconds
  shift
  seconds=$(bench_seconds "$out/$name.txt" "$@")
  python3 -c "print('%.1f' % $seconds)"
}

check_time() {
  local what=$1 seconds=$2
  echo "$what: ${seconds} s"
  python3 -c "import sys; sys.exit(0 if $seconds < 90 else 1)" ||
    { echo "$what took ${seconds} s, over 90 s" >&2; return 1; }
}

# The prediction check on the JSON of one sweep and one --repeat 11 run of the text.
check_prediction() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, statistics, sys
sweep = json.load(open(sys.argv[1]))["sweep"]
run = json.load(open(sys.argv[2]))
text = open(sys.argv[3], "rb").read()
size, line_ends = len(text), text.count(b"\r\n")
assert text.count(b"\n") == line_ends, "a CR LF text: one count serves both rules"
worst = 0
for routine in run["contestants"]:
    fits = [f for f in sweep["fits"] if f["routine"] == routine["name"]
            and f["lineShape"] == "random" and f["refused"] is None]
    # The regime that holds the size, else the nearest one.
    fit = min(fits, key=lambda f: max(f["fromBytes"] - size, size - f["toBytes"], 0))
    predicted = fit["fixedCycles"] + fit["cyclesPerByte"] * size + fit["cyclesPerLineEnd"] * line_ends
    measured = statistics.median(routine["cyclesPerCall"])
    off = predicted / measured - 1
    worst = max(worst, abs(off))
    print("%-22s %s %7d-%7d  predicted %8.0f  measured %8.0f  %+6.1f%%" % (
        routine["name"], fit["regime"], fit["fromBytes"], fit["toBytes"], predicted, measured,
        100 * off))
print("text: %d bytes, %d line ends; worst %.1f%% off (limit 30%%)" % (size, line_ends, 100 * worst))
sys.exit(0 if worst <= 0.30 else 1)
PY
}

status=0
python3 "$root/scripts/make_real_text.py" "$out/real.txt"
for target in "${targets[@]}"; do
  case $target in
    native) binary="$root/build/native/linebench" ;;
    windows)
      binary="$root/build/windows/linebench.exe"
      export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all
      ;;
    *)
      echo "bench_sweep.sh: no target named '$target' (native, windows)" >&2
      exit 2
      ;;
  esac
  LINEBENCH_JOBS=${LINEBENCH_JOBS:-6} linebench_build "$target" --target linebench >/dev/null
  run=(bench_pinned "$cpu" "$binary")
  echo "=== $target"
  seconds=$(timed "sweep-$target" "${run[@]}" --sweep --json "$out/sweep-$target.json" \
    --svg "$out/sweep-$target.svg")
  check_time "$target sweep" "$seconds" || status=1
  # Under Wine a Unix path is a path from the root of drive Z:.
  timed "predict-$target" "${run[@]}" --repeat 11 --json "$out/predict-$target.json" \
    "$out/real.txt" >/dev/null
  check_prediction "$out/sweep-$target.json" "$out/predict-$target.json" "$out/real.txt" || status=1
done
exit $status
