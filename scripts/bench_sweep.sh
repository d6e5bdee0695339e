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
out="$root/build/bench"
mkdir -p "$out"
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=(native windows)

# The processor with the most idle time over one second, from /proc/stat.
quietest_cpu() {
  python3 - <<'PY'
import time
def idle():
    d = {}
    for l in open("/proc/stat"):
        f = l.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = list(map(int, f[1:]))
            d[f[0][3:]] = (sum(v), v[3] + v[4])
    return d
a = idle(); time.sleep(1); b = idle()
print(max(a, key=lambda k: (b[k][1] - a[k][1]) / max(1, b[k][0] - a[k][0])))
PY
}
cpu=${LINEBENCH_CPU:-$(quietest_cpu)}
echo "pinned to processor $cpu"

# Seconds a command takes, its output kept in $out/$name.txt.
timed() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@" </dev/null >"$out/$name.txt"
  end=$(date +%s.%N)
  python3 -c "print('%.1f' % ($end - $start))"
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
    native)
      cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
      cmake --build "$root/build/native" -j 6 --target linebench >/dev/null
      run=(taskset -c "$cpu" "$root/build/native/linebench")
      text="$out/real.txt"
      ;;
    windows)
      cmake -S "$root" -B "$root/build/windows" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" >/dev/null
      cmake --build "$root/build/windows" -j 6 --target linebench >/dev/null
      export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all
      run=(taskset -c "$cpu" wine "$root/build/windows/linebench.exe")
      text="$out/real.txt"  # a Unix path is a path from the root of drive Z: under Wine
      ;;
    *)
      echo "bench_sweep.sh: no target named '$target' (native, windows)" >&2
      exit 2
      ;;
  esac
  echo "=== $target"
  seconds=$(timed "sweep-$target" "${run[@]}" --sweep --json "$out/sweep-$target.json" \
    --svg "$out/sweep-$target.svg")
  check_time "$target sweep" "$seconds" || status=1
  timed "predict-$target" "${run[@]}" --repeat 11 --json "$out/predict-$target.json" "$text" \
    >/dev/null
  check_prediction "$out/sweep-$target.json" "$out/predict-$target.json" "$out/real.txt" || status=1
done
exit $status
