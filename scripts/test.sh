#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the native suite, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
jobs=$(nproc)

linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" libgtest-dev googletest python3 librsvg2-bin

stage() { printf '\n=== %s\n' "$*"; }

# One configuration: configure, build, run its tests.
build_and_test() {
  local dir=$1
  shift
  cmake -S "$root" -B "$root/build/$dir" -DLINEBENCH_WERROR=ON "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs"
  ctest --test-dir "$root/build/$dir" -j "$jobs" --output-on-failure
}

stage "native build and tests"
build_and_test native -DCMAKE_BUILD_TYPE=Release

stage "sanitizer build and tests (address, undefined)"
build_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DLINEBENCH_SANITIZE=ON

stage "all tests passed"
