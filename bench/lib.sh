# The helpers every bench script sources: the idlest processor, the folder of results, a pinned
# run, its wall time.
#
# A pinned run goes natively, or under Wine for a Windows build.
# shellcheck shell=bash

# The COUNT processors with the largest share of idle time (idle and I/O wait) over the next
# SECONDS, from /proc/stat, the idlest first, one a line: on a shared machine a processor that
# another benchmark also runs on halves every figure. With BENCH_CPUS set (a list such as
# "4,5,6"), only those processors are candidates, so that measurements run side by side keep to
# processors of their own.
#   bench_quietest_cpus SECONDS COUNT
bench_quietest_cpus() {
  python3 - "$1" "$2" "${BENCH_CPUS:-}" <<'PY'
import sys, time
allowed = set(c for c in sys.argv[3].split(",") if c)
def times():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu" and (not allowed or f[0][3:] in allowed):
            v = list(map(int, f[1:]))
            out[f[0][3:]] = (sum(v), v[3] + v[4])
    return out
a = times(); time.sleep(float(sys.argv[1])); b = times()
ranked = sorted(a, key=lambda c: -(b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]))
print("\n".join(ranked[:int(sys.argv[2])]))
PY
}

# The idlest processor over the next SECONDS.
bench_quietest_cpu() { bench_quietest_cpus "$1" 1; }

# Sets cpu to the processor a script pins every run to, LINEBENCH_CPU or else the idlest over a
# second, and says which.
bench_choose_cpu() {
  cpu=${LINEBENCH_CPU:-$(bench_quietest_cpu 1)}
  echo "pinned to processor $cpu"
}

# Sets out to a script's folder of results, DIR, made if missing.
#   bench_output DIR
bench_output() {
  out=$1
  mkdir -p "$out"
}

# Sets out to the folder of a script's results: with -a DIR (ANALYSE) the one kept before, read
# again without measuring; else OUT (-o DIR) or a new temporary one, named on standard error as
# WHAT's, which MEASURE (a function) then fills.
#   bench_results ANALYSE OUT WHAT MEASURE
bench_results() {
  if [ -n "$1" ]; then
    out=$1
    return
  fi
  out=${2:-$(mktemp -d)}
  echo "$3 in $out" >&2
  "$4"
}

# Runs BINARY with its arguments pinned to processor CPU; a Windows build (a .exe) runs under
# Wine, in whatever WINEPREFIX the caller exported.
#   bench_pinned CPU BINARY [ARGUMENT...]
bench_pinned() {
  local cpu=$1 binary=$2
  shift 2
  case $binary in
    *.exe) taskset -c "$cpu" wine "$binary" "$@" ;;
    *) taskset -c "$cpu" "$binary" "$@" ;;
  esac
}

# Runs COMMAND with no input and its output into OUT, and prints the seconds it took (as bc
# gives them, to the nanosecond); returns the command's status.
#   bench_seconds OUT COMMAND...
bench_seconds() {
  local out=$1 start end status=0
  shift
  start=$(date +%s.%N)
  "$@" </dev/null >"$out" || status=$?
  end=$(date +%s.%N)
  echo "$end - $start" | bc
  return $status
}
