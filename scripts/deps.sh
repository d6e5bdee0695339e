# Installs the Debian packages that linebench's build and tests need, and only those missing.
# Sourced by scripts/run.sh, scripts/test.sh, scripts/fuzz.sh and bench/mca.sh, with the package
# sets below.
linebench_install() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  case " ${missing[*]} " in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
      ;;
  esac
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# What the native build and run need (help2man makes the man page from --help).
LINEBENCH_BUILD_PACKAGES=(cmake make g++ binutils libcli11-dev nlohmann-json3-dev help2man)

# What the fuzz build adds: clang and its libFuzzer runtime.
LINEBENCH_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# What every configuration with its tests adds: GoogleTest's sources, Python for the end-to-end
# tests, and setpriv (util-linux), with which the report test runs the program as nobody.
LINEBENCH_TEST_PACKAGES=(libgtest-dev googletest python3 util-linux)

# rsvg-convert, with which the tests render every chart (natively and under Wine alike).
LINEBENCH_CHART_PACKAGES=(librsvg2-bin)

# What the Windows build and its tests add: the mingw-w64 cross compiler and 32-bit Wine. The cross
# build makes no man page, so it needs no help2man, nor the host compiler.
LINEBENCH_WINDOWS_PACKAGES=(cmake make libcli11-dev nlohmann-json3-dev g++-mingw-w64-i686 wine
  wine32:i386)

# What the packages stage adds: dpkg-shlibdeps (dpkg-dev) for the .deb, file and unzip to look
# inside the packages.
LINEBENCH_PACKAGING_PACKAGES=(dpkg-dev file unzip)

# What bench/mca.sh adds: llvm-mca, which predicts the counters' loops on other cores.
LINEBENCH_MCA_PACKAGES=(llvm-14)
