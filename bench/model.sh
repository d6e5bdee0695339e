#!/usr/bin/env bash
# The sweep's cost model against real files of this machine that the sweep never saw.
#
# It builds linebench and the harness bench/real_files.cpp (Release), cuts CR LF texts of about
# 20 KiB, 400 KiB, 4 MiB and 80 MiB from the held-out half of the machine's headers, documentation
# and library sources (bench/real_texts.py), runs one sweep, then RUNS processes of the harness (11
# rounds each, learned and unseen alternating), every process pinned to one processor, and prints
# predicted/measured per regime and contestant (bench/model_check.py).
#
#   bench/model.sh [RUNS]        (3 by default; LINEBENCH_CPU names the processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
. "$root/scripts/builds.sh"
out="$root/build/bench-model"
mkdir -p "$out"
runs=${1:-3}
LINEBENCH_JOBS=${LINEBENCH_JOBS:-4} linebench_build native --target linebench \
  linebench_real_files >/dev/null
cpu=${LINEBENCH_CPU:-$(bench_quietest_cpu 1)}
echo "pinned to processor $cpu"
python3 "$root/bench/real_texts.py" texts "$out/real"
python3 "$root/bench/real_texts.py" stats "$out"/real/real-*.txt
seconds=$(bench_seconds "$out/sweep.txt" bench_pinned "$cpu" "$root/build/native/linebench" \
  --sweep --json "$out/sweep.json")
echo "sweep: $seconds s"
harness="$root/build/native/linebench_real_files"
for run in $(seq "$runs"); do
  bench_pinned "$cpu" "$harness" --rounds 11 "$out"/real/real-*.txt >"$out/learned-$run.jsonl"
  bench_pinned "$cpu" "$harness" --unseen --rounds 11 "$out"/real/real-*.txt \
    >"$out/unseen-$run.jsonl"
done
python3 "$root/bench/model_check.py" "$out/sweep.json" "$out"/learned-*.jsonl -- "$out"/real/real-*.txt
