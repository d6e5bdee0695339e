# The build configurations that the run and test commands, the fuzz script and the bench scripts
# share: each one's folder under build/ and its cmake flags, and the function that configures and
# builds one. Sourced; $root must name the source tree.
# shellcheck shell=bash

# Configures build/CONFIG as that configuration and builds it, the cmake output left out;
# further arguments go to the build (e.g. --target linebench). LINEBENCH_JOBS sets the parallel
# jobs (default: the processor count).
#   linebench_build native|sanitize|fuzz|windows [BUILD-ARGUMENT...]
linebench_build() {
  local config=$1 environment=() flags
  shift
  case $config in
    native) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DLINEBENCH_SANITIZE=ON) ;;
    fuzz)
      environment=(CXX=clang++-14)  # libFuzzer is clang's
      flags=(-DCMAKE_BUILD_TYPE=Debug -DLINEBENCH_FUZZ=ON)
      ;;
    windows)
      flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake")
      ;;
    *)
      echo "linebench_build: no configuration named '$config'" >&2
      return 2
      ;;
  esac
  env "${environment[@]}" cmake -S "$root" -B "$root/build/$config" -DLINEBENCH_WERROR=ON \
    "${flags[@]}" >/dev/null
  cmake --build "$root/build/$config" -j "${LINEBENCH_JOBS:-$(nproc)}" "$@"
}
