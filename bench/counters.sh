#!/usr/bin/env bash
# Compares builds' contestants in alternating pinned processes: the figures they are tuned against.
#
# Times the contestants with linebench's own rounds (--peers --repeat 11) and prints the figures the
# counters are tuned against: per routine the median of the per-process medians with their range,
# every routine's multiple of the load ceiling and getlines / getlinesQX, all taken within each
# process (so they hold up better than kilocycles on a busy machine). Processes run pinned to one
# core, binaries and texts alternating round by round.
#
# usage: bench/counters.sh [-d] [-r ROUNDS] [-c CORE] [-o DIR] BINARY[,LABEL]... -- TEXT...
#   BINARY  build/native/linebench, or a linebench.exe (run under Wine with WINEPREFIX from the
#           environment, build/windows/wineprefix by default); LABEL names it in the table
#   TEXT    sample files (bench/make_texts.py writes a random-length and a fixed-length one)
#   -r      processes per binary and text, at least 3 (default 3); -c the core (default 3), or
#           `auto` for the idlest processor over a second before each round;
#   -o      where each process's report is kept (default a new temporary directory)
#   -d      designed runs instead: each process is the run without options (its one measurement of
#           2000 calls per contestant), and the tables give each contestant's kilocycles and, per
#           round, its ratio to the baseline process that ran just before or after it
#   With two or more binaries the first is the baseline: each other's medians are also given as a
#   ratio to its. bench/counters.sh -a DIR prints the tables of reports kept in DIR (its
#   file `order` lists the labels, baseline first).
# Targets (not checked here, only printed beside the figures): contestant 1 at most 1.05x the load
# ceiling; getlines / getlinesQX at most 1.3 on random line lengths; getlinesQX and CompteurLignes
# on random line lengths at most 0.85 of the baseline; no routine above 1.00 of it on either text.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
rounds=3
core=3
out=
analyse=
designed=
while getopts "dr:c:o:a:" option; do
  case $option in
    d) designed=1 ;;
    a) analyse=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) core=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
binaries=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  binaries+=("$1")
  shift
done
[ $# -gt 0 ] && shift
texts=("$@")

# One process per binary and text in each round, in the same order every round.
run_rounds() {
  mkdir -p "$out"
  printf '%s\n' "${binaries[@]}" | sed 's/.*,//' >"$out/order"
  local options=(--peers --repeat 11)
  if [ -n "$designed" ]; then
    options=()
    touch "$out/designed"
  fi
  export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix} WINEDEBUG=-all
  local round text entry binary label log sample
  local cpu=$core
  for ((round = 1; round <= rounds; ++round)); do
    [ "$core" != auto ] || cpu=$(bench_quietest_cpu 1)
    for text in "${texts[@]}"; do
      for entry in "${binaries[@]}"; do
        binary=${entry%%,*}
        label=${entry#*,}
        log="$out/$(echo "$label" | tr -c 'A-Za-z0-9' _)__$(basename "$text").$round"
        echo "round $round: $label on $(basename "$text"), processor $cpu" >&2
        sample=$text
        # Wine's drive Z: is the Unix root.
        [[ $binary != *.exe ]] || sample="Z:$(realpath "$text" | tr / '\\')"
        bench_pinned "$cpu" "$binary" "${options[@]}" "$sample" </dev/null >"$log" 2>&1
        echo "$label" >"$log.label"
        basename "$text" >"$log.text"
      done
    done
  done
}

if [ -z "$analyse" ] &&
  { [ "${#binaries[@]}" -eq 0 ] || [ "${#texts[@]}" -eq 0 ] || [ "$rounds" -lt 3 ]; }; then
  sed -n '2,24p' "$0" >&2
  exit 2
fi
bench_results "$analyse" "$out" reports run_rounds

python3 - "$out" <<'PY'
import collections, glob, os, re, statistics, sys

out = sys.argv[1]
designed = os.path.exists(os.path.join(out, "designed"))
routine = re.compile(r"^(\w+)[: (]")
# Designed: the one kilocycle figure under the label line. Rounds: a row of the table, the name,
# the median kilocycles, its interval, err%, ns/call, GB/s and the multiple of the ceiling.
figures = re.compile(r"^(\d+)\tkilocycles for")
table_row = re.compile(r"^(\w+) +([\d.]+) +\S+ +\S+ +\S+ +\S+ +([\d.]+)(?:  |$)")
runs = collections.defaultdict(dict)  # (label, text) -> {round: one dict per process}
for log in sorted(glob.glob(os.path.join(out, "*.[0-9]*"))):
    if log.endswith((".label", ".text")) or not os.path.exists(log + ".label"):
        continue  # a label file, or a process that did not finish
    key = (open(log + ".label").read().strip(), open(log + ".text").read().strip())
    row, name = {}, None
    for line in open(log, errors="replace"):
        line = line.rstrip("\r\n")
        if not designed:
            m = table_row.match(line)
            if m:
                row[m.group(1)] = (float(m.group(2)), float(m.group(3)))
            continue
        m = figures.search(line)
        if m and name:
            row[name] = (int(m.group(1)), None)
            name = None
        elif routine.match(line):
            name = routine.match(line).group(1)
    runs[key][int(log.rsplit(".", 1)[1])] = row

names = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
if not designed:
    names.append("LoadCeilingSse2")
def spread(values, fmt):
    return (fmt % statistics.median(values)) + " (" + (fmt % min(values)) + "-" + (fmt % max(values)) + ")"
order = open(os.path.join(out, "order")).read().split()
medians = {}
for (label, text), by_round in sorted(runs.items(), key=lambda kv: (kv[0][1], order.index(kv[0][0]))):
    rows = list(by_round.values())
    complete = [r for r in rows if all(n in r for n in names)]
    if len(complete) != len(rows):
        print(f"\n{label} on {text}: {len(rows) - len(complete)} process(es) without every row, left out")
    rows = complete
    if not rows:
        continue
    if designed:
        print(f"\n{label} on {text}: {len(rows)} designed runs, kilocycles: median (range)")
        for n in names:
            print(f"  {n:22s} {spread([r[n][0] for r in rows], '%d')}")
        print(f"  getlines / getlinesQX  {spread([r['getlines'][0] / r['getlinesQX'][0] for r in rows], '%.2f')}   target <= 1.3 (random lengths)")
    else:
        print(f"\n{label} on {text}: {len(rows)} processes, median kilocycles (range of process medians)"
              ", and the multiple of the same process's load ceiling")
        for n in names:
            print(f"  {n:22s} {spread([r[n][0] for r in rows], '%d'):18s} "
                  f"{spread([r[n][1] for r in rows], '%.2f')}")
        print(f"  contestant 1 / load ceiling   {spread([r['orenv_CountFileLines'][1] for r in rows], '%.2f')}   target <= 1.05")
        print(f"  getlines / getlinesQX         {spread([r['getlines'][0] / r['getlinesQX'][0] for r in rows], '%.2f')}   target <= 1.3 (random lengths)")
        medians[label, text] = {n: (statistics.median(r[n][0] for r in rows),
                                    statistics.median(r[n][1] for r in rows)) for n in names}

for text in sorted({t for _, t in runs}):
    for label in order[1:]:
        if (order[0], text) not in runs or (label, text) not in runs:
            continue
        if designed:
            # Each round's process against the baseline's of the same round, which ran beside it.
            base, new = runs[order[0], text], runs[label, text]
            paired = [r for r in new if r in base and all(n in new[r] and n in base[r] for n in names)]
            if not paired:
                continue
            print(f"\n{label} / {order[0]} on {text}: kilocycles, ratio of the medians, the median "
                  f"(range) of the {len(paired)} ratios of the same round, and the ratio of the medians "
                  f"of each process's multiple of its own contestant 1 (which a busy machine slows alike)")
            one = names[0]
            for n in names:
                ratios = [new[r][n][0] / base[r][n][0] for r in paired]
                mid = statistics.median(new[r][n][0] for r in paired) / statistics.median(base[r][n][0] for r in paired)
                own = (statistics.median(new[r][n][0] / new[r][one][0] for r in paired) /
                       statistics.median(base[r][n][0] / base[r][one][0] for r in paired))
                print(f"  {n:22s} {mid:.2f}  {spread(ratios, '%.2f'):18s}" +
                      (f" {own:.2f}" if n != one else ""))
        elif (order[0], text) in medians and (label, text) in medians:
            base, new = medians[order[0], text], medians[label, text]
            print(f"\n{label} / {order[0]} on {text}: kilocycles, and multiples of the load ceiling")
            for n in names[:4]:
                print(f"  {n:22s} {new[n][0] / base[n][0]:.2f}  {new[n][1] / base[n][1]:.2f}")
PY
