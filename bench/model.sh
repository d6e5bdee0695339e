#!/usr/bin/env bash
# The cost model against real files of this machine that the sweep never saw, learned and unseen.
# Takes about 8 minutes here (15 processors, 32 MiB L3): the build, then RUNS times a --sweep
# --unseen (at most 2 minutes) and a pair of processes of the harness bench/real_files.cpp (11
# rounds each, learned then unseen, about 40 s a pair), alternating, so that the machine's pace,
# which drifts by 10% in memory within minutes here, falls on the sweeps and the files alike; on
# CR LF texts of about 20 KiB, 400 KiB, 4 MiB and
# 80 MiB cut from the held-out half of the machine's headers, documentation and library sources
# (bench/real_texts.py). Every process is pinned to one processor. Prints predicted/measured per
# regime and contestant, learned and unseen, with the runs' agreement (bench/model_check.py).
#
#   bench/model.sh [RUNS]        (3 by default; LINEBENCH_CPU names the processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
. "$root/scripts/builds.sh"
bench_output "$root/build/bench-model"
runs=${1:-3}
LINEBENCH_JOBS=${LINEBENCH_JOBS:-4} linebench_build native --target linebench \
  linebench_real_files >/dev/null
bench_choose_cpu
python3 "$root/bench/real_texts.py" texts "$out/real"
python3 "$root/bench/real_texts.py" stats "$out"/real/real-*.txt
harness="$root/build/native/linebench_real_files"
rm -f "$out"/learned-*.jsonl "$out"/unseen-*.jsonl "$out"/sweep-*.json
for run in $(seq "$runs"); do
  seconds=$(bench_seconds "$out/sweep-$run.txt" bench_pinned "$cpu" \
    "$root/build/native/linebench" --sweep --unseen --json "$out/sweep-$run.json")
  echo "sweep --unseen $run: $seconds s"
  bench_pinned "$cpu" "$harness" --rounds 11 "$out"/real/real-*.txt >"$out/learned-$run.jsonl"
  bench_pinned "$cpu" "$harness" --unseen --rounds 11 "$out"/real/real-*.txt \
    >"$out/unseen-$run.jsonl"
done
python3 "$root/bench/model_check.py" "$out"/sweep-*.json "$out"/learned-*.jsonl \
  "$out"/unseen-*.jsonl -- "$out"/real/real-*.txt
