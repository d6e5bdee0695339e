#!/usr/bin/env bash
# Fuzzes the counters for a long run, beyond the test command's 60 seconds: SECONDS (default 3600)
# on every core, with libFuzzer's -fork, from the seeds and the build's own grown corpus, which
# keeps the new inputs. A failing input stops the run and is saved as build/fuzz/fuzz/crash-*;
# `build/fuzz/fuzz/linebench_fuzz FILE` replays it.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] (a whole number of seconds, 1 or more)" >&2
  exit 2
fi
. "$root/scripts/deps.sh"
linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev

# The same configuration as the test command's fuzz build, so both grow one corpus.
CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DLINEBENCH_FUZZ=ON \
  -DLINEBENCH_WERROR=ON >/dev/null
cmake --build "$root/build/fuzz" -j "$(nproc)" --target linebench_fuzz
out=$root/build/fuzz/fuzz
mkdir -p "$out/corpus"
# New inputs go to the first corpus directory named: the build's, never the checked-in seeds.
exec "$out/linebench_fuzz" -fork="$(nproc)" -max_total_time="$seconds" -max_len=65586 \
  -timeout=20 -print_final_stats=1 "-artifact_prefix=$out/" "$out/corpus" \
  "$root/fuzz/corpus/counters"
