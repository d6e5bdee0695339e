#!/usr/bin/env bash
# Builds linebench if needed and runs the benchmark; arguments go to linebench (e.g. a sample file).
# The program and its man page are built in build/native, the tree and configuration that
# `scripts/test.sh native` tests, so that neither command rebuilds what the other built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
. "$root/scripts/builds.sh"
binary=$root/build/native/linebench

# The native configuration holds the tests too, so configuring it needs GoogleTest's sources and
# Python. Standard output is the report's alone.
linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" "${LINEBENCH_TEST_PACKAGES[@]}" >&2

# A word before a build that takes a while: the first takes a minute or two.
if [ ! -x "$binary" ]; then
  echo "building linebench (first run)…" >&2
elif [ -n "$(find "$root/src" "$root/cmake" "$root/CMakeLists.txt" -newer "$binary" -print -quit)" ]
then
  echo "building linebench (sources changed)…" >&2
fi
linebench_build native --target linebench linebench_man_page >/dev/null
exec "$binary" "$@"
