#!/usr/bin/env bash
# How much of a text each contestant's branches learn, call by call, designed and unseen.
#
# Per contestant, the median kilocycles of its first call, calls 2-10, 10-50, 500-1000 and the last
# 1000 of a measurement, in its first round (the text never counted before in that process) and over
# the later rounds, on a random-length and a fixed-length text; the same for --unseen (every call on
# a text it has not counted before); and a probe: the first call on a freshly generated text of the
# same statistics, one text per process, never timed before. Processes alternate between the kinds,
# each pinned to the idlest processor.
#
# usage: bench/learning.sh [-p PROCESSES] [-r ROUNDS] [-o DIR] [BINARY]
#   BINARY  a native linebench (default build/native/linebench)
#   -p      processes of each kind (default 4); -r rounds per process (default 5)
#   -o      where the texts and each process's JSON are kept (default a new temporary directory)
#   bench/learning.sh -a DIR prints the tables of a DIR kept before.
# Targets (printed beside the figures, not checked): --unseen figures of the three CR LF walks
# within 10% of the probe's first call; contestant 1's --unseen figure within 5% of its designed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
processes=4
rounds=5
out=
analyse=
while getopts "p:r:o:a:" option; do
  case $option in
    p) processes=$OPTARG ;;
    r) rounds=$OPTARG ;;
    o) out=$OPTARG ;;
    a) analyse=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
binary=${1:-$root/build/native/linebench}

# A random-length text of the counter benchmark's statistics (make_texts.py) from another
# seed: the same line lengths and letters, lines the machine has never seen.
fresh_text() {
  python3 - "$root/bench" "$1" "$2" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[1])
import make_texts as m
rng = random.Random(int(sys.argv[2]))
with open(sys.argv[3], "wb") as f:
    f.write(m.crlf_text(m.SIZE, lambda: m.line(rng.randint(2, 76) - 2, rng)))
PY
}

run_processes() {
  mkdir -p "$out"
  python3 "$root/bench/make_texts.py" "$out"
  local i kind cpu
  for ((i = 1; i <= processes; ++i)); do
    fresh_text $((20261225 + i)) "$out/fresh-$i.txt"
    for kind in random fixed random-unseen fixed-unseen fresh; do
      echo "process $i: $kind" >&2
      cpu=$(bench_quietest_cpu 0.3)
      case $kind in
        *-unseen) set -- --repeat "$rounds" --unseen "$out/${kind%-unseen}-lines.txt" ;;
        fresh) set -- --repeat 2 "$out/fresh-$i.txt" ;;
        *) set -- --repeat "$rounds" "$out/$kind-lines.txt" ;;
      esac
      bench_pinned "$cpu" "$binary" --json "$out/$kind.$i.json" "$@" </dev/null >/dev/null
    done
  done
}

bench_results "$analyse" "$out" "texts and JSON" run_processes

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys

names = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
spans = ["first", "calls2to10", "calls10to50", "calls500to1000", "last1000"]
heads = ["first", "2-10", "10-50", "500-1000", "last 1000"]

def docs(kind):
    return [json.load(open(p)) for p in sorted(glob.glob(os.path.join(sys.argv[1], kind + ".*.json")))]

def routine(doc, name):
    return next(r for r in doc["contestants"] if r["name"] == name)

def kc(ticks):
    return ticks / 1024

def cell(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    m = statistics.median(values)
    return "%.0f (%.0f-%.0f)" % (kc(m), kc(min(values)), kc(max(values)))

def later(curves, span):
    """The median of a span over rounds 2 on, in one process."""
    values = [c[span] for c in curves[1:] if c[span] is not None]
    return statistics.median(values) if values else None

def table(title, kind, unseen):
    ds = docs(kind)
    if not ds:
        return
    print(f"\n{title}: {len(ds)} processes of {ds[0]['repeat']} rounds; median kilocycles per call "
          "over the processes (range)")
    print("  %-22s %-11s" % ("routine", "rounds") + "".join("%-16s" % h for h in heads))
    for n in names:
        curves = [(routine(d, n)["unseen"] or {}).get("learning", []) if unseen
                  else routine(d, n)["learning"] for d in ds]
        print("  %-22s %-11s" % (n, "1") + "".join("%-16s" % cell([c[0][s] for c in curves]) for s in spans))
        print("  %-22s %-11s" % ("", "2-%d" % ds[0]["repeat"]) +
              "".join("%-16s" % cell([later(c, s) for c in curves]) for s in spans))

def figure(doc, name, unseen):
    r = routine(doc, name)
    values = r["unseen"]["cyclesPerCall"] if unseen else r["cyclesPerCall"]
    return statistics.median(values)

for text in ("random", "fixed"):
    table(f"{text}-lines.txt, designed (2000 calls on the same text)", text, False)
    table(f"{text}-lines.txt, --unseen (every call on a text not counted before)", text + "-unseen", True)

fresh = docs("fresh")
if fresh:
    print(f"\nProbe: the first call on a never-seen random-length text, one text per process "
          f"({len(fresh)} processes)")
    probe = {n: statistics.median(routine(d, n)["learning"][0]["first"] for d in fresh) for n in names}
    for n in names:
        print("  %-22s %s" % (n, cell([routine(d, n)["learning"][0]["first"] for d in fresh])))
    un = docs("random-unseen")
    if un:
        print("\nTargets on random-length lines:")
        for n in names:
            u = statistics.median(figure(d, n, True) for d in un)
            if n == names[0]:
                # Within each process: its unseen rounds against its designed rounds, interleaved.
                ratios = [figure(d, n, True) / figure(d, n, False) for d in un]
                print("  %-22s unseen / designed in the same process %.3f (%.3f-%.3f)   target "
                      "within 0.95-1.05" % (n, statistics.median(ratios), min(ratios), max(ratios)))
            else:
                print("  %-22s unseen %.1f kc, probe's first call %.1f kc: %+.1f%%   target within 10%%"
                      % (n, kc(u), kc(probe[n]), 100 * (u / probe[n] - 1)))
        wrong = sum(routine(d, n)["unseen"]["wrongCounts"] for d in un for n in names)
        print(f"  wrong counts on unseen texts: {wrong}")
PY
