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
#          the true change from 20 alternating whole processes (truth, below);
#   time   one run's wall time (target <= 45 s);
#   plant  a build of this tree with a chain of LINKS dependent imul at the start of every call of
#          ROUTINE, for power's SLOW (prints its path);
#   truth  ROUTINE's true change from BINARY to SLOW in COUPLES couples of alternating whole
#          processes (default 10), and the extra core cycles per call; options after COUPLES go
#          to both builds (`--size 16384` measures a chain's cost where the call is short).
#
#   bench/paired.sh BINARY aa|power|time [SLOW]
#   bench/paired.sh BINARY plant LINKS
#   bench/paired.sh BINARY truth SLOW [COUPLES [OPTION...]]
# Environment: RUNS (aa: default 30; power: 10), LANES (default 3), ROUTINE (default getlines),
# SAMPLE (default build/bench/random-lines-400k.txt, made when missing), LINEBENCH_JOBS (plant's
# build jobs, default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
binary=$(realpath "${1:?usage: bench/paired.sh BINARY aa|power|time [SLOW]}")
what=${2:?usage: bench/paired.sh BINARY aa|power|time [SLOW]}
slow=${3:+$(realpath "$3")}  # (tally: the directory of the reports)
lanes=${LANES:-3}
routine=${ROUTINE:-getlines}
sample=${SAMPLE:-$root/build/bench/random-lines-400k.txt}
out=$root/build/bench/paired-$what-$(date +%Y%m%d-%H%M%S)
mkdir -p "$out" "$(dirname "$sample")"
if [ ! -f "$sample" ]; then
  [ -f "$root/build/bench/random-lines.txt" ] || python3 "$root/bench/make_texts.py" "$root/build/bench"
  python3 - "$root/build/bench/random-lines.txt" "$sample" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()[:400000]
open(sys.argv[2], "wb").write(data[:data.rfind(b"\r\n") + 2])  # whole lines only
PY
fi

# A build of this tree with a chain of LINKS dependent imul planted at the start of every call of
# ROUTINE, in build/planted/ROUTINE-LINKS (a copy of the tracked sources, the copy's counter
# edited; nothing in src/ changes). The chain squares a register LINKS times, then adds it, ANDed
# with zero, to the start pointer: every load of the call waits for the chain's end, so out-of-order
# execution cannot hide it behind the call's work, and the call costs LINKS x imul's latency more
# (3 core cycles on Zen), plus the loop's one mispredicted exit. A loop, not LINKS copies, so that
# the routine's own code moves by a few bytes only. Prints the planted binary's path.
#   plant LINKS
plant() {
  local links=$1 dir=$root/build/planted/$routine-$1
  mkdir -p "$dir/tree"
  (cd "$root" && git ls-files -z | grep -zv '^build/' | xargs -0 tar -cf - | tar -xf - -C "$dir/tree")
  python3 - "$dir/tree/src/counters" "$routine" "$links" <<'PY'
import glob, re, sys
folder, routine, links = sys.argv[1], sys.argv[2], int(sys.argv[3])
chain = (
    "\n  {  // planted: %d dependent imul, the start pointer made to wait for them\n"
    "    uintptr_t planted = reinterpret_cast<uintptr_t>(start), link = planted | 1;\n"
    "    asm volatile(\"mov $%d, %%%%ecx\\n1:\\n\\timul %%1, %%1\\n\\tdec %%%%ecx\\n\\tjnz 1b\\n\\t\"\n"
    "                 \"and $0, %%1\\n\\tadd %%1, %%0\" : \"+r\"(planted), \"+r\"(link) : : \"ecx\", \"cc\");\n"
    "    start = reinterpret_cast<const uint8_t*>(planted);\n  }\n" % (links, links))
definition = re.compile(r"\b%s\(const uint8_t\* start[^)]*\)\s*\{" % re.escape(routine))
for path in glob.glob(folder + "/*.cpp"):
    text = open(path).read()
    m = definition.search(text)
    if m:
        open(path, "w").write(text[:m.end()] + chain + text[m.end():])
        sys.exit(0)
sys.exit("no definition of %s in %s" % (routine, folder))
PY
  cmake -S "$dir/tree" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DLINEBENCH_TESTS=OFF >/dev/null
  cmake --build "$dir/build" -j "${LINEBENCH_JOBS:-4}" --target linebench >/dev/null
  echo "$dir/build/linebench"
}

# The true change of ROUTINE from BINARY to SLOW: COUPLES couples of whole processes of the two
# builds (`--repeat 11`, no peers: only the routine's figure is read), alternating A B, B A, ...
# on the idlest processor, so that each couple shares the machine's state of those seconds. Per
# process the routine's median time-stamp ticks per call and the core clock's ratio; printed: the
# ratio of the two builds' medians of process medians, the couples' mean log ratio with its 95%
# Student's t interval, and the extra core cycles per call (SLOW's median minus BINARY's, each
# process's ticks times its core clock ratio), which for a planted chain is its cost.
#   truth SLOW COUPLES [OPTION...]   (options go to both builds, e.g. --size 16384)
truth() {
  local other=$1 couples=$2 cpu i
  shift 2
  cpu=$(idlest | cut -d' ' -f1)
  for i in $(seq 1 "$couples"); do
    local first=$binary second=$other a=base b=slow
    if [ $((i % 2)) -eq 0 ]; then first=$other second=$binary a=slow b=base; fi
    bench_pinned "$cpu" "$first" --repeat 11 "$@" --json "$out/truth-$i-$a.json" "$sample" \
      </dev/null >/dev/null 2>&1 || true
    bench_pinned "$cpu" "$second" --repeat 11 "$@" --json "$out/truth-$i-$b.json" "$sample" \
      </dev/null >/dev/null 2>&1 || true
  done
  python3 - "$out" "$routine" "$couples" "$cpu" "$@" <<'PY'
import json, math, statistics, sys
out, routine, couples, cpu = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
T975 = {1: 12.71, 2: 4.30, 3: 3.18, 4: 2.78, 5: 2.57, 6: 2.45, 7: 2.36, 8: 2.31, 9: 2.26, 10: 2.23,
        11: 2.20, 12: 2.18, 13: 2.16, 14: 2.14, 15: 2.13, 16: 2.12, 17: 2.11, 18: 2.10, 19: 2.09}
def figure(path):  # (median ticks per call, core cycles per call) of the routine in one process
    run = json.load(open(path))
    r = next(c for c in run["contestants"] if c["name"] == routine)
    return r["medianTicksPerCall"], r["medianTicksPerCall"] * run["coreClockPerTsc"]
pairs = []
for i in range(1, couples + 1):
    try: pairs.append((figure(f"{out}/truth-{i}-base.json"), figure(f"{out}/truth-{i}-slow.json")))
    except (OSError, ValueError, StopIteration, KeyError): print(f"couple {i}: a process failed")
base = [b[0] for b, _ in pairs]; slow = [s[0] for _, s in pairs]
logs = [math.log(s / b) for b, s in zip(base, slow)]
mean = statistics.mean(logs); k = len(logs)
half = T975.get(k - 1, 1.96 + 2.4 / k) * statistics.stdev(logs) / math.sqrt(k)
pct = lambda x: 100 * (math.exp(x) - 1)
extra = statistics.median(s[1] for _, s in pairs) - statistics.median(b[1] for b, _ in pairs)
print(f"{routine}, {k} couples ({2 * k} processes) on processor {cpu}, options: {' '.join(sys.argv[5:]) or 'none'}")
print(f"  medians of process medians: base {statistics.median(base):.0f}, slow {statistics.median(slow):.0f} ticks per call: ratio {statistics.median(slow) / statistics.median(base):.4f}")
print(f"  couples' log ratios: mean {pct(mean):+.2f}% (95% {pct(mean - half):+.2f} to {pct(mean + half):+.2f}%, Student's t), spread of one couple {100 * statistics.stdev(logs):.1f}%")
# The median couple, with the sign test's order-statistic interval: a slow state of the machine
# that takes one process of a couple moves that couple's ratio by tens of percent, the median not.
ranked = sorted(logs); j = 0
while j + 1 <= k // 2 and sum(math.comb(k, i) for i in range(j + 1)) / 2 ** k <= 0.025: j += 1
if j > 0:
    print(f"  median couple {pct(statistics.median(logs)):+.2f}% (95% {pct(ranked[j - 1]):+.2f} to {pct(ranked[k - j]):+.2f}%, sign test)")
print(f"  extra core cycles per call: {extra:.0f} (base {statistics.median(b[1] for b, _ in pairs):.0f})")
PY
}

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

# Per row the verdicts of every report NAME-*.txt, from the rows' sentences, and the wall times.
tally() {
  python3 - "$out" "$1" "$routine" <<'PY'
import collections, glob, re, sys
out, name, routine = sys.argv[1:4]
contestants = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
verdicts = collections.defaultdict(collections.Counter)
runs = sorted(glob.glob(f"{out}/{name}-*.txt"))
for path in runs:
    for line in open(path, errors="replace"):
        m = re.match(r"^(\w+): (faster|slower|no change|can't tell): ", line)
        if m: verdicts[m.group(1)][m.group(2)] += 1
print(f"{len(runs)} runs")
decided = total = 0
for row, c in verdicts.items():
    fs = c["faster"] + c["slower"]
    decided += fs; total += sum(c.values())
    mark = " (contestant)" if row in contestants else ""
    open_ = c["can't tell"]
    print(f"{row:22} faster {c['faster']:2} slower {c['slower']:2} no change {c['no change']:2}"
          f" can't tell {open_:2}  faster/slower {100 * fs / max(1, sum(c.values())):.1f}%{mark}")
print(f"all rows: {decided} of {total} faster/slower ({100 * decided / max(1, total):.1f}%)")
changes = []  # ROUTINE's paired change in each run, from its row of the table
for path in runs:
    for line in open(path, errors="replace"):
        m = re.match(r"^%s +\S+ +\S+ +\S+ +([+-][0-9.]+)%%" % re.escape(routine), line)
        if m: changes.append(float(m.group(1)))
if changes:
    changes.sort()
    print(f"{routine}'s change: median {(changes[len(changes) // 2] + changes[(len(changes) - 1) // 2]) / 2:+.1f}%, {changes[0]:+.1f} to {changes[-1]:+.1f}%")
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
    echo "true change from 20 alternating processes:"
    truth "$slow" 10
    runs power "$slow" "${RUNS:-10}"
    tally power
    ;;
  truth)  # bench/paired.sh BINARY truth SLOW [COUPLES [OPTION...]]
    truth "$slow" "${4:-10}" "${@:5}"
    echo "reports in $out"
    exit 0
    ;;
  plant)  # bench/paired.sh BINARY plant LINKS: a build with ROUTINE slowed (BINARY unused)
    plant "${3:?plant needs LINKS}"
    rmdir "$out" 2>/dev/null || true
    exit 0
    ;;
  tally)  # the tally of an earlier run's reports: bench/paired.sh BINARY tally DIR NAME
    out=$3
    tally "$4"
    exit 0
    ;;
  time)
    cp "$binary" "$out/copy"
    LANES=1 runs time "$out/copy" 1
    tally time
    ;;
  *)
    echo "bench/paired.sh: aa, power or time, not $what" >&2
    exit 2
    ;;
esac
echo "reports in $out"
