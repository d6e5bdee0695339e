#!/usr/bin/env bash
# Whether the figures of fresh processes (--processes, --against) hold between invocations.
#
# Whether figures measured in fresh processes hold from one invocation to the next: on a
# generated 999000-byte CR LF text of random line lengths, each invocation pinned with taskset to
# the processor idlest just before it (its child processes inherit the mask), it measures
#   aa        RUNS runs of --against a copy of BINARY: the share of row verdicts that say faster or
#             slower (target <= 5%); and, for the figure before processes, the same processes
#             judged pair by pair (this build's i-th against the copy's i-th) as --compare judged
#             two runs of one process each: the Hodges-Lehmann interval of their rounds;
#   power     RUNS runs of --against SLOW, a build with a real slowdown of ROUTINE: how often
#             ROUTINE is "slower" (target: every run), and whether each run's interval covers the
#             change that one run of 20 alternating processes (--processes 10) measures;
#   invocations RUNS pairs of invocations of --processes 5, the second --compare the first's
#             saved run: the share of row verdicts that say faster or slower (target <= 5%), with
#             the controls' movement and the verdicts' words;
#   stability 3 invocations of --processes 5: each contestant's combined median, max/min (target
#             <= 1.05), and contestant 1's combined multiple of the ceiling (target <= 1.03);
#   time      the wall time of --processes 5 as typed, with no --json (target <= 25 s), RUNS times
#             (default 5), each followed by one of BASE when given (the build of main, say), so
#             that both see the machine alike; then of --processes 5 --json (which adds the cut
#             inside a cache level) and of --against a copy at its default budget (target <= 45 s),
#             once each; with per-process seconds from the children's records.
# With --peers --repeat 11 throughout.
#
#   bench/processes.sh BINARY aa|power|invocations|stability [SLOW]
#   bench/processes.sh BINARY time [BASE]
# Environment: RUNS (aa: default 40; power, invocations: default 10; time: default 5), ROUTINE
# (default CompteurLignes), CPU (default auto: the idlest of BENCH_CPUS, or of all, before each
# invocation), SAMPLE (default build/bench/random-lines.txt, generated when missing; "builtin":
# no SAMPLE argument, so that the program times its default sample, or its built-in one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
binary=${1:?usage: bench/processes.sh BINARY aa|power|invocations|stability|time [SLOW|BASE]}
what=${2:?usage: bench/processes.sh BINARY aa|power|invocations|stability|time [SLOW|BASE]}
slow=${3:-}
cpu=${CPU:-auto}
routine=${ROUTINE:-CompteurLignes}
sample=${SAMPLE:-$root/build/bench/random-lines.txt}
out=$root/build/bench/processes-$what-$(date +%Y%m%d-%H%M%S)-$$  # apart from one started in the same second
mkdir -p "$out"
samples=("$sample")
if [ "$sample" = builtin ]; then
  samples=()
else
  mkdir -p "$(dirname "$sample")"
  [ -f "$sample" ] || python3 "$root/bench/make_texts.py" "$(dirname "$sample")"
fi

# One pinned invocation of BINARY with the common options and more; its report into OUT.txt, its
# wall time into OUT.seconds.
#   run OUT BINARY [OPTION...]
run() {
  local name=$1 program=$2 on=$cpu
  shift 2
  [ "$on" != auto ] || on=$(bench_quietest_cpu 0.5)
  bench_seconds "$out/$name.txt" bench_pinned "$on" "$program" --peers --repeat 11 "$@" \
    "${samples[@]}" 2>"$out/$name.err" >"$out/$name.seconds" || true
  echo "$name on processor $on: $(cat "$out/$name.seconds") s (load average $(cut -d' ' -f1 \
    /proc/loadavg))" >&2
}

# The same, with the run's record into OUT.json.
#   invoke OUT BINARY [OPTION...]
invoke() {
  local name=$1
  run "$name" "$2" --json "$out/$name.json" "${@:3}"
}

case $what in
  aa)
    cp "$binary" "$out/copy"  # the same bytes under another name
    for ((i = 1; i <= ${RUNS:-40}; i++)); do invoke "aa-$i" "$binary" --against "$out/copy"; done
    ;;
  power)
    [ -n "$slow" ] || { echo "power needs SLOW" >&2; exit 2; }
    invoke reference "$binary" --against "$slow" --processes 10
    for ((i = 1; i <= ${RUNS:-10}; i++)); do invoke "power-$i" "$binary" --against "$slow"; done
    ;;
  invocations)
    for ((i = 1; i <= ${RUNS:-10}; i++)); do
      invoke "saved-$i" "$binary" --processes 5
      invoke "invocations-$i" "$binary" --processes 5 --compare "$out/saved-$i.json"
    done
    ;;
  stability)
    for i in 1 2 3; do invoke "stability-$i" "$binary" --processes 5; done
    ;;
  time)
    base=$slow
    for ((i = 1; i <= ${RUNS:-5}; i++)); do
      run "processes-$i" "$binary" --processes 5
      [ -z "$base" ] || run "base-processes-$i" "$base" --processes 5
    done
    invoke processes-json "$binary" --processes 5
    cp "$binary" "$out/copy"
    invoke against "$binary" --against "$out/copy"
    ;;
  *)
    echo "bench/processes.sh: no measurement named '$what'" >&2
    exit 2
    ;;
esac

python3 - "$out" "$what" "$routine" <<'EOF'
import glob, json, math, os, sys
out, what, routine = sys.argv[1:]

def mann_whitney_rank(m, n):
    """The largest k with P(U <= k-1) <= 0.025 (exact), as --compare takes its interval."""
    counts = [[[0] * (m * n + 1) for _ in range(n + 1)] for _ in range(m + 1)]
    for i in range(m + 1):
        for j in range(n + 1):
            if i == 0 or j == 0:
                counts[i][j][0] = 1
                continue
            for u in range(i * j + 1):
                counts[i][j][u] = (counts[i - 1][j][u - j] if u >= j else 0) + counts[i][j - 1][u]
    total, cdf, k = math.comb(m + n, m), 0, 0
    for u in range(m * n // 2 + 1):
        cdf += counts[m][n][u]
        if 2 * u < m * n and cdf / total <= 0.025:
            k = u + 1
    return k

def rounds_verdict(before, after, k):
    """The verdict of one-process --compare: Hodges-Lehmann shift of the logarithms."""
    d = sorted(math.log(a) - math.log(b) for b in before for a in after)
    mid = len(d) // 2
    shift = d[mid] if len(d) % 2 else (d[mid - 1] + d[mid]) / 2
    pct = lambda x: (math.exp(x) - 1) * 100
    low, high, change = pct(d[k - 1]), pct(d[len(d) - k]), pct(shift)
    return "faster" if high < 0 and change < -2 else "slower" if low > 0 and change > 2 else "no change"
def doc(name):
    with open(os.path.join(out, name + ".json")) as f:
        return json.load(f)
def runs(prefix):
    names = sorted((os.path.basename(p)[:-5] for p in glob.glob(f"{out}/{prefix}-*.json")),
                   key=lambda n: int(n.rsplit("-", 1)[1]))
    return [(n, doc(n)) for n in names]
if what == "invocations":
    words, per, moved = {}, {}, []
    for name, d in runs("invocations"):
        c = d["comparison"]
        if c["machineChangePercent"] is not None:
            moved.append(c["machineChangePercent"])
        for r in c["rows"]:
            words[r["verdict"]] = words.get(r["verdict"], 0) + 1
            per.setdefault(r["name"], []).append(r["verdict"])
    rows = sum(words.values())
    verdicts = words.get("faster", 0) + words.get("slower", 0)
    print(f"A/A across invocations: {verdicts} of {rows} row verdicts say faster or slower "
          f"({100 * verdicts / rows:.1f}%; target <= 5%: "
          f"{'met' if verdicts <= 0.05 * rows else 'NOT met'}) over {len(runs('invocations'))} "
          f"pairs of --processes 5; words {words}")
    print("controls' movement per pair: " + ", ".join(f"{m:+.1f}%" for m in moved))
    for name, v in per.items():
        print(f"  {name:24} " + " ".join({"faster": "F", "slower": "S", "no change": "=",
                                            "can't tell": "?"}[w] for w in v))
if what == "aa":
    verdicts = rows = 0
    for name, d in runs("aa"):
        for r in d["comparison"]["rows"]:
            rows += 1
            verdicts += r["verdict"] in ("faster", "slower")
    print(f"A/A: {verdicts} of {rows} row verdicts say faster or slower ({100 * verdicts / rows:.1f}%; "
          f"target <= 5%: {'met' if verdicts <= 0.05 * rows else 'NOT met'}) over "
          f"{len(runs('aa'))} runs of --against a copy, K = 5")
    before = judged = 0
    ranks = {}
    for name, d in runs("aa"):
        mine = [p for p in d["processes"] if p["build"] == "this" and p["failure"] is None]
        theirs = [p for p in d["processes"] if p["build"] == "other" and p["failure"] is None]
        for a, b in zip(mine, theirs):
            for ra in a["routines"]:
                rb = next((r for r in b["routines"] if r["name"] == ra["name"]), None)
                if rb is None:
                    continue
                key = "cyclesPerCall" if ra["name"].startswith("LoadCeiling") else "loadCeilingMultiples"
                x = [v for v in ra[key] if v > 0]
                y = [v for v in rb[key] if v > 0]
                k = ranks.setdefault((len(x), len(y)), mann_whitney_rank(len(x), len(y)))
                if k == 0:
                    continue
                judged += 1
                before += rounds_verdict(x, y, k) != "no change"
    print(f"before (one process a side, rounds' interval): {before} of {judged} row verdicts say "
          f"faster or slower ({100 * before / max(judged, 1):.1f}%)")
    # How often a row's between-process interval covers the median of every process of every run:
    # processes of one invocation share a state that lasts longer than it, which this shows.
    covered = rows = 0
    all_runs = [d for _, d in runs("aa")]
    for c in all_runs[0]["contestants"] + all_runs[0]["peers"]:
        if c["loadCeiling"] or not c["cyclesPerCall"]:
            continue
        medians = sorted(r["medianLoadCeilingMultiple"] for d in all_runs for p in d["processes"]
                         if p["build"] == "this" and p["failure"] is None
                         for r in p["routines"] if r["name"] == c["name"])
        n = len(medians)
        truth = medians[n // 2] if n % 2 else (medians[n // 2 - 1] + medians[n // 2]) / 2
        for d in all_runs:
            i = next(r for r in d["contestants"] + d["peers"] if r["name"] == c["name"])
            i = i["loadCeilingInterval"]
            rows += 1
            covered += i is not None and i["low"] <= truth <= i["high"]
    print(f"row intervals covering the median of all this build's process medians: {covered} of "
          f"{rows} ({100 * covered / max(rows, 1):.0f}%)")
elif what == "power":
    ref = next(r for r in doc("reference")["comparison"]["rows"] if r["name"] == routine)
    print(f"reference, 10 + 10 alternating processes: {routine} {ref['changePercent']:+.2f}% "
          f"(95% {ref['low']:+.2f}% to {ref['high']:+.2f}%), {ref['verdict']}")
    slower = covered = 0
    all_runs = runs("power")
    for name, d in all_runs:
        r = next(r for r in d["comparison"]["rows"] if r["name"] == routine)
        slower += r["verdict"] == "slower"
        covered += r["low"] <= ref["changePercent"] <= r["high"]
        print(f"  {name}: {r['changePercent']:+.2f}% (95% {r['low']:+.2f}% to {r['high']:+.2f}%) "
              f"{r['verdict']}")
    print(f"power: slower in {slower} of {len(all_runs)} runs (target: all); the interval covers "
          f"the reference change in {covered} of {len(all_runs)}")
elif what == "stability":
    docs = [d for _, d in runs("stability")]
    ok = True
    for i, c in enumerate(docs[0]["contestants"]):
        medians = [d["contestants"][i]["medianCyclesPerCall"]["median"] for d in docs]
        spread = max(medians) / min(medians)
        ok &= spread <= 1.05
        print(f"  {c['name']:22s} combined median cycles/call: "
              + " ".join(f"{m:.0f}" for m in medians) + f"  max/min {spread:.3f} (target <= 1.05)")
    multiples = [d["contestants"][0]["loadCeilingMultiple"] for d in docs]
    spread = max(multiples) / min(multiples)
    print(f"  contestant 1 combined multiple: " + " ".join(f"{m:.3f}" for m in multiples) +
          f"  max/min {spread:.3f} (target <= 1.03)")
    print(f"stability: {'met' if ok and spread <= 1.03 else 'NOT met'}")
    # Before processes: each invocation's first process alone, as a run in one process gives it.
    firsts = [next(p for p in d["processes"] if p["failure"] is None) for d in docs]
    for i, c in enumerate(docs[0]["contestants"]):
        medians = [next(r for r in p["routines"] if r["name"] == c["name"])["medianCyclesPerCall"]
                   for p in firsts]
        print(f"  before, one process each: {c['name']:22s} " + " ".join(f"{m:.0f}" for m in medians)
              + f"  max/min {max(medians) / min(medians):.3f}")
    multiples = [p["routines"][0]["medianLoadCeilingMultiple"] for p in firsts]
    print(f"  before, one process each: contestant 1 multiple " +
          " ".join(f"{m:.3f}" for m in multiples) + f"  max/min {max(multiples) / min(multiples):.3f}")
elif what == "time":
    def seconds(name):
        return float(open(os.path.join(out, name + ".seconds")).read())
    for build in ("", "base-"):
        times = [seconds(f"{build}processes-{i}") for i in range(1, 1000)
                 if os.path.exists(os.path.join(out, f"{build}processes-{i}.seconds"))]
        if times:
            print(f"{build or 'this '}--processes 5: " + " ".join(f"{t:.1f}" for t in times) +
                  f" s; median {sorted(times)[len(times) // 2]:.1f}, {sum(t <= 25 for t in times)}"
                  f" of {len(times)} within 25 s")
    for name, target in (("processes-json", None), ("against", 45)):
        t = seconds(name)
        print(f"{name}: {t:.1f} s" + (f" (target <= {target}: {'met' if t <= target else 'NOT met'})"
                                      if target else ""))
    # Where a child's time goes: each routine's calls times its ticks per call, over its rounds.
    d = doc("processes-json")
    rate, calls = d["tscTicksPerSecond"], {}
    for r in d["contestants"] + d["peers"]:
        calls[r["name"]] = (r["callsPerMeasurement"] or 0, r in d["contestants"])
    for size, processes in (("sample", d["processes"]),
                            ("cut", (d["inLevel"] or {}).get("processes", []))):
        for p in processes:
            spent = {True: 0.0, False: 0.0}
            for r in p["routines"]:
                n, contestant = calls[r["name"]]
                spent[contestant] += n * sum(c for c in r["cyclesPerCall"] if c > 0) / rate
            print(f"  {size} process {p['process']} ({p['build']}): contestants {spent[True]:.2f} s,"
                  f" peers {spent[False]:.2f} s in their measurements")
print(f"outputs in {out}")
EOF
