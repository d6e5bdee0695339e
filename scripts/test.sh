#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the native suite, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit Windows build's
# suite under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
jobs=$(nproc)

linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" libgtest-dev googletest python3 \
  g++-mingw-w64-i686 wine wine32:i386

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

# ctest runs these under Wine itself, in a private prefix in build/windows (created on first use)
# with WINEDEBUG=-all; see tests/CMakeLists.txt.
stage "windows build (mingw-w64, i686) and tests under Wine"
build_and_test windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake"

stage "all tests passed"
