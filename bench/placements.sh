#!/usr/bin/env bash
# Whether a build's figures still depend on where its file and its routines happen to lie, before
# and after the placements (every child run from a fresh copy of its executable, every routine and
# the sample at a placement drawn per process). On a generated CR LF text of random line lengths
# at the size of the L2 cache's edge (999000 bytes by default), with --peers --repeat 11, each
# invocation pinned with taskset to one processor (its children inherit the mask), it measures
#   aa    RUNS runs of BEFORE --against a copy of BEFORE, and of AFTER --against a copy of AFTER,
#         in turn: per contestant the share of faster/slower verdicts, the lag-1 correlation of
#         the process medians of one file (a file whose pages sit badly alternates with one that
#         sits well), the runs in which every process of one side lay above every one of the other,
#         and the mean half-width of the interval (what the placements cost);
#   edge  RUNS runs of BEFORE --against BEFORE_SLOW and of AFTER --against AFTER_SLOW, in turn,
#         where *_SLOW is the same build with only one contestant's code changed (a scratch build):
#         each contestant's geometric mean of that/this over the runs and its verdicts. Only the
#         changed contestant should move.
#
#   bench/placements.sh aa BEFORE AFTER
#   bench/placements.sh edge BEFORE AFTER BEFORE_SLOW AFTER_SLOW
#   bench/placements.sh report aa|edge DIR     (the figures of the runs in DIR so far)
# Environment: RUNS (default 16), LANES (invocations at once, each on its own processor, the
# quietest ones when the script starts; default 1), SAMPLE (default
# build/bench/random-lines.txt, generated when missing), OPTIONS (more options for every run, such
# as "--processes 5" to compare in alternating whole processes instead of paired rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
usage="usage: bench/placements.sh aa BEFORE AFTER | edge BEFORE AFTER BEFORE_SLOW AFTER_SLOW"
what=${1:?$usage}
if [ "$what" = report ]; then
  what=${2:?$usage} out=${3:?$usage}
else
before=${2:?$usage}
after=${3:?$usage}
runs=${RUNS:-16}
lanes=${LANES:-1}
sample=${SAMPLE:-$root/build/bench/random-lines.txt}
out=$root/build/bench/placements-$what-$(date +%Y%m%d-%H%M%S)
mkdir -p "$out" "$(dirname "$sample")"
[ -f "$sample" ] || python3 "$root/bench/make_texts.py" "$(dirname "$sample")"

case $what in
  aa)
    cp "$before" "$out/before-copy"  # the same bytes under another name
    cp "$after" "$out/after-copy"
    others=("$out/before-copy" "$out/after-copy")
    ;;
  edge)
    others=("${4:?$usage}" "${5:?$usage}")
    ;;
  *)
    echo "placements.sh: no measurement named '$what'" >&2
    exit 2
    ;;
esac

# The quietest processors, one per lane, read once.
mapfile -t cpus < <(bench_quietest_cpus 1 "$lanes")

# One lane: runs i = LANE, LANE + LANES, ... each of BEFORE and then of AFTER, pinned to its
# processor, so that the two builds' runs take turns through the same machine states.
lane() {
  local k=$1 cpu=${cpus[$1]} i side program other
  for ((i = k + 1; i <= runs; i += lanes)); do
    for side in before after; do
      if [ $side = before ]; then program=$before other=${others[0]}; else program=$after other=${others[1]}; fi
      # shellcheck disable=SC2086  # OPTIONS is a list of options
      bench_pinned "$cpu" "$program" --peers --repeat 11 --against "$other" ${OPTIONS:-} \
        --json "$out/$side-$i.json" "$sample" >"$out/$side-$i.txt" 2>"$out/$side-$i.err" || true
      echo "$side $i on processor $cpu done" >&2
    done
  done
}
for ((k = 0; k < lanes; k++)); do lane "$k" & done
wait
fi

python3 - "$out" "$what" <<'EOF'
import glob, json, math, os, sys
out, what = sys.argv[1:]

def docs(side):
    found = []
    for path in sorted(glob.glob(f"{out}/{side}-*.json"), key=lambda p: int(p.rsplit("-", 1)[1][:-5])):
        try:
            with open(path) as f:
                found.append(json.load(f))
        except (OSError, ValueError):
            print(f"  {path}: no record", file=sys.stderr)
    return found

def medians(d, build, name):
    return [next(r["medianCyclesPerCall"] for r in p["routines"] if r["name"] == name)
            for p in d["processes"] if p["build"] == build and p["failure"] is None]

def lag1(xs):
    """The lag-1 autocorrelation of one file's process medians, in the order they ran."""
    n = len(xs)
    if n < 3:
        return None
    m = sum(xs) / n
    den = sum((x - m) ** 2 for x in xs)
    return None if den == 0 else sum((xs[i] - m) * (xs[i + 1] - m) for i in range(n - 1)) / den

for side in ("before", "after"):
    ds = docs(side)
    if not ds:
        continue
    print(f"{side}: {len(ds)} runs")
    names = [c["name"] for c in ds[0]["contestants"]]
    rows = [r for d in ds for r in d["comparison"]["rows"]]
    told = sum(r["verdict"] in ("faster", "slower") for r in rows)
    print(f"  all rows: {told} of {len(rows)} faster/slower ({100 * told / max(len(rows), 1):.1f}%)")
    for name in names:
        mine = [next(r for r in d["comparison"]["rows"] if r["name"] == name) for d in ds]
        v = sum(r["verdict"] in ("faster", "slower") for r in mine)
        ratio = math.exp(sum(math.log(1 + r["changePercent"] / 100) for r in mine) / len(mine))
        width = sum((r["high"] - r["low"]) / 2 for r in mine if r["low"] is not None) / len(mine)
        line = (f"  {name:22s} faster/slower {v:2d} of {len(mine)} ({100 * v / len(mine):3.0f}%), "
                f"that/this {ratio:.3f}x, mean half-width {width:.1f}%")
        if what == "aa":
            lags = [x for d in ds for b in ("this", "other") for x in [lag1(medians(d, b, name))]
                    if x is not None]
            apart = sum(1 for d in ds
                        if min(medians(d, "this", name)) > max(medians(d, "other", name))
                        or min(medians(d, "other", name)) > max(medians(d, "this", name)))
            line += (f", lag-1 correlation of one file's processes {sum(lags) / max(len(lags), 1):+.2f}"
                     f", sides wholly apart in {apart} runs")
        print(line)
print(f"outputs in {out}")
EOF
