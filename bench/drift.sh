#!/usr/bin/env bash
# How fast this machine's pace moves: the contestants on the real files of bench/model.sh (about
# 20 KiB, 400 KiB, 4 MiB and 80 MiB) in turn, in one pinned process for SECONDS (300 by default),
# then per file and routine the spread of its figure over the stretch and how well a figure
# measured now foretells one LAG seconds later (bench/drift.py). On the build machine, a shared
# KVM guest, orenv_CountFileLines on the 4 MiB file ran from 0.04 to 0.20 ticks a byte within
# five minutes, in spells of 10 to 60 s: a figure from 30 s before missed by more than the
# stretch's median did. This is why bench/model.sh --paired exists.
#
#   bench/drift.sh [SECONDS]        (LINEBENCH_CPU names the processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
. "$root/scripts/builds.sh"
bench_output "$root/build/bench-drift"
LINEBENCH_JOBS=${LINEBENCH_JOBS:-4} linebench_build native --target linebench_drift >/dev/null
bench_choose_cpu
python3 "$root/bench/real_texts.py" texts "$out/real"
bench_pinned "$cpu" "$root/build/native/linebench_drift" "${1:-300}" "$out"/real/real-*.txt \
  >"$out/drift.txt"
python3 "$root/bench/drift.py" "$out/drift.txt"
