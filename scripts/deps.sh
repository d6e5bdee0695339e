# Installs the Debian packages that linebench's build and tests need, and only those missing.
# Sourced by scripts/run.sh, scripts/test.sh and scripts/fuzz.sh, with the package sets below.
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

# What scripts/mca.sh adds: llvm-mca, which predicts the counters' loops on other cores.
LINEBENCH_MCA_PACKAGES=(llvm-14)
