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
#
# With --linebench, the check a user would run, with linebench itself and no harness: RUNS times
# a --sweep --unseen --json, then for each file, in an order that turns by one file each run,
# `linebench --predict` with that sweep and `linebench --repeat 11 --unseen --json` (REPEAT sets
# the 11), each its own pinned process. Prints one table per regime of predicted/measured, the
# median and range over the runs, learned and unseen, with the measured processes' agreement
# (bench/predict_check.py). About 5 minutes a run here: the sweep (80 to 120 s) and the four files'
# processes (the 80 MiB one about 90 s, the others 10 s together).
#
#   bench/model.sh --linebench [RUNS]
#
# With --paired, the model's own error with the machine's drift taken out: RUNS processes of the
# harness that each run the sweep (--unseen, 5 rounds) and measure the files between its rounds
# (linebench_real_files --sweep), each file's prediction from its own process's sweep. Between
# processes minutes apart the same file measured 1.5x to 4x apart here in L3 (orenv_CountFileLines)
# and 1.4x in memory; within one process the files and the sweep's texts share the minute. About
# 100 s a run here.
#
#   bench/model.sh --paired [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
. "$root/scripts/builds.sh"
bench_output "$root/build/bench-model"
mode=harness
if [ "${1:-}" = --linebench ] || [ "${1:-}" = --paired ]; then
  mode=${1#--}
  shift
fi
runs=${1:-3}
linebench="$root/build/native/linebench"

# The sweep of run RUN, pinned, with its wall time.
sweep() {
  seconds=$(bench_seconds "$out/sweep-$1.txt" bench_pinned "$cpu" "$linebench" --sweep --unseen \
    --json "$out/sweep-$1.json")
  echo "sweep --unseen $1: $seconds s"
}

# RUNS times a sweep, then each file's prediction and --repeat process, the files' order turned
# by one each run so that no file always follows the sweep.
check_linebench() {
  local files=("$out"/real/real-*.txt) pairs=() run k n=0 file name
  n=${#files[@]}
  rm -f "$out"/predict-*.txt "$out"/repeat-*.json "$out"/sweep-*.json
  for run in $(seq "$runs"); do
    sweep "$run"
    for k in $(seq 0 $((n - 1))); do
      file=${files[$(((k + run - 1) % n))]}
      name=$run-$(basename "$file" .txt)
      bench_pinned "$cpu" "$linebench" --predict "$out/sweep-$run.json" "$file" </dev/null \
        >"$out/predict-$name.txt"
      seconds=$(bench_seconds "$out/repeat-$name.txt" bench_pinned "$cpu" "$linebench" \
        --repeat "${REPEAT:-11}" --unseen --json "$out/repeat-$name.json" "$file")
      echo "repeat $name: $seconds s"
      pairs+=("$out/predict-$name.txt" "$out/repeat-$name.json")
    done
  done
  python3 "$root/bench/predict_check.py" "${pairs[@]}"
}

# RUNS processes of the sweep with the files measured between its rounds.
check_paired() {
  local run pairs=()
  rm -f "$out"/paired-*.json "$out"/paired-*.jsonl
  for run in $(seq "$runs"); do
    seconds=$(bench_seconds "$out/paired-$run.jsonl" bench_pinned "$cpu" "$harness" \
      --sweep "$out/paired-$run.json" --unseen "$out"/real/real-*.txt)
    echo "sweep with the files $run: $seconds s"
    pairs+=("$out/paired-$run.json" "$out/paired-$run.jsonl")
  done
  python3 "$root/bench/model_check.py" --paired "${pairs[@]}"
}

if [ $mode = linebench ]; then
  LINEBENCH_JOBS=${LINEBENCH_JOBS:-4} linebench_build native --target linebench >/dev/null
else
  LINEBENCH_JOBS=${LINEBENCH_JOBS:-4} linebench_build native --target linebench \
    linebench_real_files >/dev/null
fi
bench_choose_cpu
python3 "$root/bench/real_texts.py" texts "$out/real"
python3 "$root/bench/real_texts.py" stats "$out"/real/real-*.txt
if [ $mode = linebench ]; then
  check_linebench
  exit
fi
harness="$root/build/native/linebench_real_files"
if [ $mode = paired ]; then
  check_paired
  exit
fi
rm -f "$out"/learned-*.jsonl "$out"/unseen-*.jsonl "$out"/sweep-*.json
for run in $(seq "$runs"); do
  sweep "$run"
  bench_pinned "$cpu" "$harness" --rounds 11 "$out"/real/real-*.txt >"$out/learned-$run.jsonl"
  bench_pinned "$cpu" "$harness" --unseen --rounds 11 "$out"/real/real-*.txt \
    >"$out/unseen-$run.jsonl"
done
python3 "$root/bench/model_check.py" "$out"/sweep-*.json "$out"/learned-*.jsonl \
  "$out"/unseen-*.jsonl
