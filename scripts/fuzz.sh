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
. "$root/scripts/builds.sh"
linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" "${LINEBENCH_FUZZ_PACKAGES[@]}"

# The test command's fuzz build, so both grow one corpus, and its fuzz run's options and corpora
# (the build's first: new inputs go there, never into the checked-in seeds).
linebench_build fuzz --target linebench_fuzz
out=$root/build/fuzz/fuzz
mapfile -t fuzz_run_args <"$out/fuzz_run.args"
exec "$out/linebench_fuzz" -fork="$(nproc)" -max_total_time="$seconds" "${fuzz_run_args[@]}"
