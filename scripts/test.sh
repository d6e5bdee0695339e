#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the native suite, the
# whole run under valgrind, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a bounded libFuzzer run of the counters from the seed corpus, and the 32-bit Windows build's
# suite under Wine, then the packages of both builds (.deb and .zip) and the install. Stage names
# as arguments run only those, in the order given, and install only what those stages need:
#   scripts/test.sh [native] [valgrind] [sanitize] [fuzz] [windows] [packages]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
. "$root/scripts/builds.sh"
. "$root/bench/lib.sh"  # bench_quietest_cpu
jobs=${LINEBENCH_JOBS:-$(nproc)}  # parallel build and test jobs

stage() { printf '\n=== %s\n' "$*"; }

# Configures and builds a configuration the first time a stage of this run needs it; the stages
# after that test what it built.
declare -A built=()
build() {
  [ -n "${built[$1]:-}" ] && return 0
  LINEBENCH_JOBS=$jobs linebench_build "$1"
  built[$1]=1
}

# Runs a configuration's tests; further arguments select them (ctest -L / -LE).
run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$root/build/$dir" -j "$jobs" --output-on-failure "$@"
}

stage_native() {
  stage "native build and tests"
  build native
  # The bench harnesses, which no test runs: built here so that a change that breaks one fails.
  cmake --build "$root/build/native" -j "$jobs" --target linebench_real_files linebench_drift
  run_tests native -LE valgrind
}

stage_valgrind() {
  stage "valgrind memcheck of the whole run (native build)"
  build native
  run_tests native -L valgrind --no-tests=error -V
}

stage_sanitize() {
  stage "sanitizer build and tests (address, undefined)"
  build sanitize
  run_tests sanitize
}

stage_fuzz() {
  stage "fuzz build (clang, libFuzzer, address, undefined)"
  build fuzz

  # libFuzzer runs in one process: pinned to the idlest processor it gets that processor whole
  # on a shared machine, instead of whichever the scheduler hands it from moment to moment.
  local cpu
  cpu=$(bench_quietest_cpu 1)
  stage "fuzz run (60 s) and seed corpus replay, pinned to processor $cpu"
  taskset -c "$cpu" ctest --test-dir "$root/build/fuzz" -j 1 --output-on-failure -L fuzz \
    --no-tests=error
  # libFuzzer's closing figures: executions, seconds, corpus size.
  grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::)' \
    "$root/build/fuzz/Testing/Temporary/LastTest.log" || true
}

# ctest runs these under Wine itself, in a private prefix in build/windows (created on first use)
# with WINEDEBUG=-all; see tests/CMakeLists.txt.
stage_windows() {
  stage "windows build (mingw-w64, i686) and tests under Wine"
  build windows
  run_tests windows
}

# Each build's package, made afresh by CPack in build/DIR/packages (dpkg-shlibdeps, from
# dpkg-dev, works out the .deb's Depends); prints its path.
package() {
  local dir=$1 generator=$2
  rm -rf "$root/build/$dir/packages"
  (cd "$root/build/$dir" && cpack -G "$generator" >/dev/null)
  ls "$root/build/$dir/packages/"*."${generator,,}"
}

# The same Release builds as the native and windows stages, so that these are the programs
# those stages tested.
stage_packages() {
  stage "packages: .deb of the native build, .zip of the windows build, and the install"
  build native
  build windows
  local deb zip
  deb=$(package native DEB)
  zip=$(package windows ZIP)
  dpkg-deb -c "$deb"
  unzip -l "$zip"
  python3 "$root/tests/packages_test.py" --build "$root/build/native" --deb "$deb" --zip "$zip" \
    --wineprefix "$root/build/windows/wineprefix"
}

# The Debian packages a stage needs, one a line.
stage_packages_of() {
  local native=("${LINEBENCH_BUILD_PACKAGES[@]}" "${LINEBENCH_TEST_PACKAGES[@]}")
  case $1 in
    native | sanitize) printf '%s\n' "${native[@]}" "${LINEBENCH_CHART_PACKAGES[@]}" ;;
    valgrind) printf '%s\n' "${native[@]}" valgrind ;;
    fuzz) printf '%s\n' "${native[@]}" "${LINEBENCH_FUZZ_PACKAGES[@]}" ;;
    windows)
      printf '%s\n' "${LINEBENCH_WINDOWS_PACKAGES[@]}" "${LINEBENCH_TEST_PACKAGES[@]}" \
        "${LINEBENCH_CHART_PACKAGES[@]}"
      ;;
    packages)
      stage_packages_of native
      stage_packages_of windows
      printf '%s\n' "${LINEBENCH_PACKAGING_PACKAGES[@]}"
      ;;
  esac
}

all_stages=(native valgrind sanitize fuzz windows packages)
stages=("$@")
[ ${#stages[@]} -ne 0 ] || stages=("${all_stages[@]}")
for name in "${stages[@]}"; do
  case " ${all_stages[*]} " in
    *" $name "*) ;;
    *)
      echo "scripts/test.sh: no stage named '$name' (stages: ${all_stages[*]})" >&2
      exit 2
      ;;
  esac
done
# What the named stages need, each package once, installed before the first stage.
mapfile -t needed < <(for name in "${stages[@]}"; do stage_packages_of "$name"; done | sort -u)
linebench_install "${needed[@]}"
for name in "${stages[@]}"; do "stage_$name"; done

stage "all tests passed: ${stages[*]}"
