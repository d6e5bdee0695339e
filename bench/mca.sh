#!/usr/bin/env bash
# llvm-mca's cycles per block of each contestant's loop on other cores, beside this machine's.
#
# Predicts the contestants on cores this machine cannot time: each contestant's block loop is taken
# from the built counters' objects, run through llvm-mca for several cores, and printed as cycles
# per 16-byte block with what bounds it, beside the cycles per 16-byte block measured here by the
# sweep's L1 fit (core clock) at the same line-end density.
#
# usage: bench/mca.sh [-b BUILD] [-s SWEEP_REPORT] [-c CPU] [-k] [-m]
#   -b  the build whose objects are read (default build/native, built here when missing; a build
#       of the 32-bit Windows program, e.g. build/windows, is read as i686 and swept under Wine)
#   -s  a saved report of `linebench --sweep` to take the measured figures from, instead of
#       running the sweep (about 60 s) pinned to the idlest processor (or to CPU with -c)
#   -k  keep the extracted loops and llvm-mca's reports in a temporary directory, and say where
#   -m  print only the measured column, read from the sweep report of -s (no build, no llvm-mca)
#
# The model, and where it stops holding. llvm-mca simulates a straight run of instructions repeated
# in a steady state; a branch is one more instruction, never taken and never mispredicted. The
# loop read from the object is the contestant's outermost loop, from its back edge's target to the
# back edge; taken straight, every walk in it runs exactly once, so the prediction is for texts with
# one line end in every walk's span: one per 32 bytes for contestants 2 to 4 (a 32-byte block, or
# getlines' pass of two 16-byte blocks), that is 0.5 per 16-byte block; contestant 1 does not
# depend on line ends. Blocks without a line end, blocks with two, the walk's loop exits that
# mispredict on random line lengths, and cache misses are not in it. The measured figure is the
# sweep's L1 fit on lines all of one length (fixed cost aside): 16 x (per byte + per line end x
# 0.5 / 16) core cycles, for contestant 1 16 x per byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
. "$root/scripts/builds.sh"
. "$root/bench/lib.sh"

build=$root/build/native
sweep=
cpu=
keep=
measured_only=
while getopts "b:s:c:km" option; do
  case $option in
    b) build=$(realpath "$OPTARG") ;;
    s) sweep=$(realpath "$OPTARG") ;;
    c) cpu=$OPTARG ;;
    k) keep=1 ;;
    m) measured_only=1 ;;
    *)
      sed -n '6,14p' "$0" >&2
      exit 2
      ;;
  esac
done

# The measured column from a sweep report: each contestant's L1 fit on fixed line lengths, in core
# cycles per 16-byte block at the model's line-end density, one "routine figure" a line. The core
# columns are the four after the report's "|": fixed, per byte, per line end, per block.
measured_figures() {
  python3 - "$1" <<'PY'
import sys
routines = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
line_ends_per_16 = {"orenv_CountFileLines": 0.0}  # the others: 0.5 (one per walk of 32 bytes)
for line in open(sys.argv[1], errors="replace"):
    f = line.split()
    if len(f) < 4 or f[0] not in routines or f[1:4:2] != ["L1", "fixed"] or "|" not in f:
        continue
    bar = f.index("|")
    per_byte, per_end = float(f[bar + 2]), float(f[bar + 3])
    print(f"{f[0]} {16 * per_byte + line_ends_per_16.get(f[0], 0.5) * per_end:.2f}")
PY
}

if [ -n "$measured_only" ]; then
  [ -n "$sweep" ] || { echo "mca.sh: -m reads the sweep report that -s names" >&2; exit 2; }
  measured_figures "$sweep"
  exit 0
fi

linebench_install "${LINEBENCH_BUILD_PACKAGES[@]}" "${LINEBENCH_MCA_PACKAGES[@]}"
if [ "$build" = "$root/build/native" ] && [ ! -x "$build/linebench" ]; then
  LINEBENCH_JOBS=${LINEBENCH_JOBS:-8} linebench_build native --target linebench >/dev/null
fi
binary=$build/linebench
[ -x "$binary" ] || binary=$build/linebench.exe
objects=$build/CMakeFiles/linebench_counters.dir/src/counters
if [ ! -d "$objects" ] || [ ! -e "$binary" ]; then
  echo "mca.sh: no built linebench and counters' objects in $build" >&2
  exit 1
fi

work=$(mktemp -d)
if [ -n "$keep" ]; then
  echo "loops and llvm-mca reports in $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi

if [ -z "$sweep" ]; then
  [ -n "$cpu" ] || cpu=$(bench_quietest_cpu 2)
  echo "sweeping on processor $cpu (about a minute)..." >&2
  export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix} WINEDEBUG=-all
  bench_pinned "$cpu" "$binary" --sweep </dev/null >"$work/sweep.txt" 2>&1
  sweep=$work/sweep.txt
fi

for object in "$objects"/*.o "$objects"/*.obj; do  # ELF objects natively, COFF from mingw
  [ -e "$object" ] || continue
  objdump -d --no-show-raw-insn -M att "$object" >"$work/$(basename "${object%.*}").dis"
done

measured_figures "$sweep" >"$work/measured.txt"
python3 - "$work" "$work/measured.txt" <<'PY'
import glob, os, re, subprocess, sys

work, measured_file = sys.argv[1], sys.argv[2]
routines = ["orenv_CountFileLines", "getlinesQX", "getlines", "CompteurLignes"]
cores = ["znver2", "znver3", "haswell", "skylake", "icelake-server", "alderlake"]

# Each routine's instructions, as (address, mnemonic, operands), from the disassembly.
functions, arch = {}, "x86_64"
for dis in glob.glob(os.path.join(work, "*.dis")):
    name = None
    for line in open(dis):
        if "file format" in line and "i386" in line:
            arch = "i686"
        m = re.match(r"^[0-9a-f]+ <_?(\w+)>:", line)
        if m:
            name = m.group(1)
            functions[name] = []
            continue
        m = re.match(r"^\s+([0-9a-f]+):\t(\S+)\s*(.*)$", line)
        if m and name:
            functions[name].append((int(m.group(1), 16), m.group(2), m.group(3).split("#")[0].strip()))

def block_loop(code):
    """The outermost loop: the backward jump that spans the most instructions and no return (a
    jump back from code laid out after the return, like a head loop placed last, is no loop)."""
    best = None
    for i, (address, mnemonic, operands) in enumerate(code):
        m = re.match(r"^([0-9a-f]+) <", operands)
        if mnemonic.startswith("j") and m and int(m.group(1), 16) <= address:
            start = next(k for k, c in enumerate(code) if c[0] >= int(m.group(1), 16))
            if any(c[1].startswith("ret") for c in code[start:i]):
                continue
            if best is None or i - start > best[1] - best[0]:
                best = (start, i)
    return code[best[0]:best[1] + 1]

def assembly(loop):
    out = [".Lloop:"]
    for _, mnemonic, operands in loop:
        if mnemonic in ("cs", "ds", "data16") or mnemonic.startswith("nop"):
            out.append("nop")  # padding, one instruction as the core sees it
        elif mnemonic.startswith("j"):
            out.append(mnemonic + " .Lloop")  # the target does not matter to the model
        else:
            out.append(mnemonic + " " + operands)
    return "\n".join(out) + "\n"

def mca(source, core):
    report = subprocess.run(["llvm-mca-14", "-mtriple=" + arch, "-mcpu=" + core, "-iterations=200",
                             "-instruction-info=false", "-bottleneck-analysis", source],
                            capture_output=True, text=True, check=True).stdout
    with open(source + "." + core + ".txt", "w") as f:
        f.write(report)
    get = lambda key: float(re.search(key + r":\s+([\d.]+)", report).group(1))
    iterations, cycles, uops, width = get("Iterations"), get("Total Cycles"), get("Total uOps"), get("Dispatch Width")
    names = dict(re.findall(r"^\[([\d.]+)\]\s+- (\S+)", report, re.M))
    table = report.split("Resource pressure per iteration:")[1].splitlines()
    header, values = table[1].split(), table[2].split()
    pressure = {names[h.strip("[]")]: float(v) for h, v in zip(header, values) if v != "-"}
    port, busiest = max(pressure.items(), key=lambda kv: kv[1])
    per_iteration = cycles / iterations
    bounds = {f"dispatch ({width:.0f} wide)": uops / iterations / width, f"port {port}": busiest}
    bound, value = max(bounds.items(), key=lambda kv: kv[1])
    if per_iteration > 1.1 * value:  # neither fills the time: a chain does
        bound = "dependency chain"
    return per_iteration, bound

# The measured column, from the sweep's L1 fits (measured_figures above).
measured = dict(line.split() for line in open(measured_file))

print(f"llvm-mca-14 on the block loops of {arch} objects; cycles per 16-byte block, at one line end "
      f"per 32 bytes (0.5 per block; contestant 1: none)")
print(f"measured: this machine's sweep, L1 fit on fixed line lengths, core cycles, 16 x (per byte + "
      f"0.5 / 16 x per line end), fixed cost aside")
print()
head = f"{'routine':22s} {'bytes/loop':>10s}  " + "  ".join(f"{c:>14s}" for c in cores) + f"  {'measured':>9s}"
print(head)
bottlenecks = {}
for name in routines:
    loop = block_loop(functions[name])
    source = os.path.join(work, name + ".s")
    with open(source, "w") as f:
        f.write(assembly(loop))
    bytes_per_loop = 16 * sum(1 for _, m, _ in loop if m == "pcmpeqb")
    blocks = bytes_per_loop / 16
    cells = []
    for core in cores:
        cycles, bound = mca(source, core)
        cells.append(f"{cycles / blocks:14.2f}")
        bottlenecks.setdefault(name, []).append(f"{core}: {bound}")
    if name in measured:
        cells.append(f"{measured[name]:>9s}")
    else:
        cells.append(f"{'-':>9s}")
    print(f"{name:22s} {bytes_per_loop:10d}  " + "  ".join(cells))
print()
print("what bounds each prediction (the larger of dispatch and the busiest port, or a chain when the")
print("simulated cycles pass both by over 10%):")
for name in routines:
    print(f"  {name}: " + "; ".join(bottlenecks[name]))
print()
print("llvm-mca-14 knows no Zen 4 or Zen 5; its alderlake is the Skylake client model (Golden Cove")
print("and Gracemont have none of their own there), and its Skylake model dispatches 6 micro-ops a")
print("cycle where the core renames 4.")
PY
