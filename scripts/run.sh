#!/usr/bin/env bash
# Builds linebench if needed and runs the benchmark; arguments go to linebench (e.g. a sample file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DLINEBENCH_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target linebench >/dev/null
exec "$root/build/release/linebench" "$@"
