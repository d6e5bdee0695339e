#!/usr/bin/env bash
# What --against's paired rounds answer, measured: the verdicts of runs at the default budget.
#
# Each run is one invocation of `BINARY --against OTHER --peers --repeat 11` on a 400000-byte CR LF
# text of random line lengths (the first whole lines of bench/make_texts.py's random-lines.txt),
# pinned with taskset to one processor (its children inherit the mask), LANES runs at a time on
# the LANES idlest processors. It prints, per row, how many runs gave each verdict, and the wall
# times:
#   aa     RUNS runs against a cp of BINARY: faster/slower verdicts per contestant's row and over
#          all rows (target <= 5% each);
#   power  RUNS runs against SLOW, a build with a planted slowdown of ROUTINE: how often ROUTINE is
#          "slower" (target: +5% in >= 9 of 10, +3% in >= 7 of 10, never "no change"), how often
#          an untouched contestant gets any verdict but can't tell or no change (<= 1 of 10), and
#          the true change from 20 alternating whole processes (--against SLOW --processes 10);
#   time   one run's wall time (target <= 45 s);
#   edge   RUNS runs against SLOW (a build with one contestant's code changed) on the 999000-byte
#          text itself, at this machine's L2 edge, where the runs compare inside the level too:
#          each size's verdicts per row (target: at most 1 of 10 on an untouched contestant) and
#          the pairs each size got.
#
#   bench/paired.sh BINARY aa|power|time|edge [SLOW]
# Environment: RUNS (aa: default 30; power: 10), LANES (default 3), ROUTINE (default getlines),
# SAMPLE (default build/bench/random-lines-400k.txt, made when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
binary=$(realpath "${1:?usage: bench/paired.sh BINARY aa|power|time|edge [SLOW]}")
what=${2:?usage: bench/paired.sh BINARY aa|power|time|edge [SLOW]}
slow=${3:+$(realpath "$3")}  # (tally: the directory of the reports)
lanes=${LANES:-3}
routine=${ROUTINE:-getlines}
sample=${SAMPLE:-$root/build/bench/random-lines-400k.txt}
[ "$what" != edge ] || sample=${SAMPLE:-$root/build/bench/random-lines.txt}
out=$root/build/bench/paired-$what-$(date +%Y%m%d-%H%M%S)
mkdir -p "$out" "$(dirname "$sample")"
[ -f "$root/build/bench/random-lines.txt" ] || python3 "$root/bench/make_texts.py" "$root/build/bench" >/dev/null
if [ ! -f "$sample" ]; then
  python3 - "$root/build/bench/random-lines.txt" "$sample" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()[:400000]
open(sys.argv[2], "wb").write(data[:data.rfind(b"\r\n") + 2])  # whole lines only
PY
fi

# The LANES idlest processors over a second, on one line.
idlest() { bench_quietest_cpus 1 "$lanes" | tr '\n' ' '; }

# RUNS runs of --against OTHER, LANES at a time; each report in $out/NAME-I.txt, its wall time in
# $out/NAME-I.seconds.
#   runs NAME OTHER RUNS
runs() {
  local name=$1 other=$2 count=$3 i=0
  while [ "$i" -lt "$count" ]; do
    local lane=0
    for cpu in $(idlest); do
      [ "$i" -lt "$count" ] || break
      i=$((i + 1))
      (bench_seconds "$out/$name-$i.txt" bench_pinned "$cpu" "$binary" --against "$other" \
        --peers --repeat 11 "$sample" >"$out/$name-$i.seconds" 2>"$out/$name-$i.err" || true) &
      lane=$((lane + 1))
    done
    wait
  done
}

# Per row the verdicts of every report NAME-*.txt, from the rows' sentences (at a cache edge, per
# size: the table inside the level and the whole sample's), the pairs of each size, and the wall
# times.
tally() {
  python3 - "$out" "$1" "$routine" <<'PY'
import collections, glob, re, sys
out, name, routine = sys.argv[1:4]
contestants = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
verdicts = collections.defaultdict(collections.Counter)
pairs = collections.defaultdict(list)
runs = sorted(glob.glob(f"{out}/{name}-*.txt"))
for path in runs:
    size = ""
    for line in open(path, errors="replace"):
        m = re.search(r"(\d+) pairs? \((\d+) kept\) on the sample's first (\d+) bytes, inside the "
                      r"level below, and (\d+) pairs? \((\d+) kept\) on the whole sample", line)
        if m:
            pairs["inside"].append(int(m.group(2)))
            pairs["whole"].append(int(m.group(5)))
        if line.startswith("On the sample's first "): size = "inside "
        if line.startswith("On the whole sample, "): size = "whole "
        m = re.match(r"^(\w+): (faster|slower|no change|can't tell): ", line)
        if m: verdicts[size + m.group(1)][m.group(2)] += 1
print(f"{len(runs)} runs")
for size, kept in pairs.items():
    print(f"pairs kept {size}: {' '.join(map(str, kept))}")
decided = total = 0
for row, c in verdicts.items():
    fs = c["faster"] + c["slower"]
    decided += fs; total += sum(c.values())
    mark = " (contestant)" if row.split()[-1] in contestants else ""
    open_ = c["can't tell"]
    print(f"{row:29} faster {c['faster']:2} slower {c['slower']:2} no change {c['no change']:2}"
          f" can't tell {open_:2}  faster/slower {100 * fs / max(1, sum(c.values())):.1f}%{mark}")
print(f"all rows: {decided} of {total} faster/slower ({100 * decided / max(1, total):.1f}%)")
secs = [float(open(p).read() or 0) for p in sorted(glob.glob(f"{out}/{name}-*.seconds"))]
if secs: print(f"wall time: min {min(secs):.1f} s, median {sorted(secs)[len(secs)//2]:.1f} s, max {max(secs):.1f} s")
PY
}

case $what in
  aa)
    cp "$binary" "$out/copy"
    runs aa "$out/copy" "${RUNS:-30}"
    tally aa
    ;;
  power)
    [ -n "$slow" ] || { echo "power needs SLOW" >&2; exit 2; }
    cpu=$(idlest | cut -d' ' -f1)
    bench_pinned "$cpu" "$binary" --against "$slow" --processes 10 --peers --repeat 11 "$sample" \
      </dev/null >"$out/true.txt" 2>&1 || true
    echo "true change from 20 alternating processes:"
    grep -E "^$routine +" "$out/true.txt" | tail -1
    runs power "$slow" "${RUNS:-10}"
    tally power
    ;;
  tally)  # the tally of an earlier run's reports: bench/paired.sh BINARY tally DIR NAME
    out=$3
    tally "$4"
    exit 0
    ;;
  edge)
    [ -n "$slow" ] || { echo "edge needs SLOW" >&2; exit 2; }
    runs edge "$slow" "${RUNS:-10}"
    tally edge
    ;;
  time)
    cp "$binary" "$out/copy"
    LANES=1 runs time "$out/copy" 1
    tally time
    ;;
  *)
    echo "bench/paired.sh: aa, power, time or edge, not $what" >&2
    exit 2
    ;;
esac
echo "reports in $out"
