#!/usr/bin/env bash
# How far the figures of --peers --repeat 11 hold from one process to the next, against targets.
#
# It runs two builds in alternating processes on one processor, on a generated CR LF text, and
# prints per build the spread of contestant 1's ceiling multiple, of each contestant's median
# kilocycles, and the wall time of each run, against the targets.
#
#   bench/fidelity.sh NEW_BINARY [OLD_BINARY]
# Environment: RUNS (default 5), CPU (the processor for taskset; default auto: before each run, the
# processor that was idlest over the last half second, since on a shared machine a processor that
# another benchmark also runs on halves every figure), REPEAT (default 11), SAMPLE (default
# build/bench/sample-999000.txt, generated when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
new=${1:?usage: bench/fidelity.sh NEW_BINARY [OLD_BINARY]}
old=${2:-}
runs=${RUNS:-5}
cpu=${CPU:-auto}
repeat=${REPEAT:-11}
sample=${SAMPLE:-$root/build/bench/sample-999000.txt}
out=$root/build/bench/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out" "$(dirname "$sample")"

# Generated when missing, from a fixed seed, so that every run of the script times the same text.
[ -f "$sample" ] || python3 "$root/bench/make_texts.py" --printable "$sample"

builds=(new)
[ -z "$old" ] || builds=(old new)
binary_of() { [ "$1" = new ] && echo "$new" || echo "$old"; }

# Alternate the builds run by run, so that a drift of the machine over minutes falls on both.
for ((i = 1; i <= runs; i++)); do
  for b in "${builds[@]}"; do
    on=$cpu
    [ "$on" != auto ] || on=$(bench_quietest_cpu 0.5)
    bench_seconds "$out/$b-$i.txt" bench_pinned "$on" "$(binary_of "$b")" --peers \
      --repeat "$repeat" "$sample" 2>/dev/null >"$out/$b-$i.seconds"
    echo "$b run $i on processor $on: $(cat "$out/$b-$i.seconds") s" >&2
  done
done

python3 - "$out" "$runs" "${builds[@]}" <<'EOF'
import re, sys
out, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
labels = [b"orenv_CountFileLines (Oren Vastik):", b"getlinesQX: (qx1994)",
          b"getlines (Ravik):", b"CompteurLignes: (RienDeNeuf)"]
for build in builds:
    multiples, medians, minima, seconds = [], {l: [] for l in labels}, {l: [] for l in labels}, []
    for i in range(1, runs + 1):
        text = open(f"{out}/{build}-{i}.txt", "rb").read()
        seconds.append(float(open(f"{out}/{build}-{i}.seconds").read()))
        for label in labels:
            row = text[text.index(label + b"\r\n"):]
            row = row[:row.index(b"\n\n")]
            medians[label].append(float(re.search(rb"median ([\d.]+)", row)[1]))
            minima[label].append(float(re.search(rb"min ([\d.]+)", row)[1]))
            if label == labels[0]:
                multiples.append(float(re.search(rb"([\d.]+)x load ceiling", row)[1]))
    print(f"== {build}: {runs} runs of --peers --repeat N")
    print("  contestant 1 multiple: " + " ".join(f"{m:.2f}" for m in multiples) +
          f"  max/min {max(multiples) / min(multiples):.3f} (target <= 1.05, min >= 0.97: "
          f"{'met' if max(multiples) / min(multiples) <= 1.05 and min(multiples) >= 0.97 else 'NOT met'})")
    for label in labels:
        m = medians[label]
        spread = max(m) / min(m) if min(m) > 0 else float("inf")
        print(f"  {label.decode():38s} median K: " + " ".join(f"{v:g}" for v in m) +
              f"  max/min {spread:.3f} (target <= 1.08: {'met' if spread <= 1.08 else 'NOT met'})")
        lows = minima[label]
        print(f"  {'':38s} min K:    " + " ".join(f"{v:g}" for v in lows) +
              f"  max/min {max(lows) / min(lows):.3f} (no target; for comparison)")
    print("  seconds: " + " ".join(f"{s:.1f}" for s in seconds) +
          f"  (target <= 15: {'met' if max(seconds) <= 15 else 'NOT met'})")
print(f"outputs in {out}")
EOF
