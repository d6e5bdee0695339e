#!/usr/bin/env bash
# The project's mutation check: plants each fault of scripts/mutants.txt, one at a time, in a
# scratch copy of the tree, rebuilds it incrementally, runs the native tests (all but valgrind and
# fuzz), and prints each mutant with the test that caught it, then the score. It takes minutes, so
# it is not part of scripts/test.sh. The working tree is never touched.
#   scripts/mutants.sh [--check] [TREE]
# TREE is the source tree to plant the faults in (default: this script's tree), so that the same
# table can be tried on an older commit's checkout. --check only checks that every record still
# fits TREE (its file there, its old text found exactly once) and builds nothing: the native suite
# runs it, so that a record the code moved away from fails CI rather than the next mutation run. MUTANTS="3 7" runs only those mutants (their
# numbers in the table); LINEBENCH_JOBS=N sets the parallel jobs (default 8); MUTANTS_DIR names
# the scratch folder (default: a new one under /tmp, removed at the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
table="$root/scripts/mutants.txt"
check_only=
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
tree=$(cd "${1:-$root}" && pwd)
jobs=${LINEBENCH_JOBS:-8}

# The table as one line per mutant, "N<TAB>file<TAB>old<TAB>new<TAB>why", and a check that each old
# text (of the mutants chosen) occurs exactly once in its file of TREE; a mutant that moved stops
# the run before any build.
records=$(MUTANTS=${MUTANTS:-} python3 - "$table" "$tree" <<'EOF'
import os, sys
table, tree = sys.argv[1], sys.argv[2]
chosen = set(os.environ["MUTANTS"].split())
records, current = [], {}
def close():
    if current:
        missing = [k for k in ("file", "old", "new", "why") if k not in current]
        if missing:
            sys.exit(f"mutants.txt: a record lacks {', '.join(missing)}: {current}")
        records.append(dict(current))
        current.clear()
for line in open(table, encoding="utf-8").read().split("\n"):
    if line.startswith("#"):
        continue
    if not line.strip():
        close()
        continue
    key, sep, value = line.partition(": ")
    if not sep or key not in ("file", "old", "new", "why"):
        sys.exit(f"mutants.txt: not a field line: {line!r}")
    current[key] = value
close()
bad = []
for number, r in enumerate(records, 1):
    if chosen and str(number) not in chosen:
        continue
    try:
        text = open(f"{tree}/{r['file']}", encoding="utf-8").read()
    except OSError as e:
        bad.append(f"mutant {number}: {r['file']}: {e.strerror}")
        continue
    found = text.count(r["old"])
    if found != 1:
        bad.append(f"mutant {number}: {r['file']}: old text found {found} times, not once: {r['old']!r}")
    if any("\t" in r[k] for k in r):
        bad.append(f"mutant {number}: a field holds a tab")
if bad:
    sys.exit("scripts/mutants.sh: the table does not fit the tree " + tree + "\n" + "\n".join(bad))
for number, r in enumerate(records, 1):
    if chosen and str(number) not in chosen:
        continue
    print("\t".join([str(number), r["file"], r["old"], r["new"], r["why"]]))
EOF
)
if [ -z "$records" ]; then
  echo "scripts/mutants.sh: no mutant in the table has the numbers MUTANTS names (${MUTANTS:-})" >&2
  exit 2
fi
if [ -n "$check_only" ]; then
  echo "scripts/mutants.sh: all $(wc -l <<<"$records") records fit $tree"
  exit 0
fi

scratch=${MUTANTS_DIR:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d /tmp/linebench-mutants.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch/src"
echo "copying $tree to $scratch/src"
# The tree without its builds or its git folder: the copy builds as an export of the sources.
tar -C "$tree" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/src" -xf -
build="$scratch/build"

make_build() {
  cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1
}

# Runs the native tests; prints the names of the failing ones, one a line (none when all pass).
run_tests() {
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  # Not mutants_table: a planted fault's old text is gone from the scratch tree by design, so that
  # check fails for every mutant (and --stop-on-failure would end the run before any real test).
  ctest --test-dir "$build" -j "$jobs" -LE 'valgrind|fuzz' -E '^mutants_table$' --timeout 120 \
    --stop-on-failure \
    >"$scratch/test.log" 2>&1 || true
  if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log"
  fi
}

echo "configuring and building the unchanged tree"
cmake -S "$scratch/src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLINEBENCH_WERROR=ON >/dev/null
make_build || {
  cat "$scratch/build.log"
  echo "scripts/mutants.sh: the unchanged tree does not build" >&2
  exit 1
}
failing=$(run_tests)
if [ -n "$failing" ]; then
  echo "scripts/mutants.sh: the unchanged tree fails its tests: $failing" >&2
  exit 1
fi

caught=0 survived=0 equivalent=0 equivalentCaught=0 tried=0
survivors=()
while IFS=$'\t' read -r number file old new why; do
  tried=$((tried + 1))
  target="$scratch/src/$file"
  cp -p "$target" "$scratch/original"
  OLD=$old NEW=$new python3 - "$target" <<'EOF'
import os, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(text.replace(os.environ["OLD"], os.environ["NEW"], 1))
EOF
  if ! make_build; then
    verdict="caught by the build (does not compile)"
    outcome=caught
  else
    failing=$(run_tests)
    if [ -n "$failing" ]; then
      verdict="caught by $(echo "$failing" | head -3 | paste -sd, | sed 's/,/, /g')"
      outcome=caught
    else
      verdict="SURVIVED"
      outcome=survived
    fi
  fi
  # The original back, with a fresh time so that the next build compiles it again.
  cp "$scratch/original" "$target"
  touch "$target"
  if [[ $why == equivalent:* ]]; then
    equivalent=$((equivalent + 1))
    [ "$outcome" = caught ] && equivalentCaught=$((equivalentCaught + 1))
    verdict="$verdict (equivalent)"
  elif [ "$outcome" = caught ]; then
    caught=$((caught + 1))
  else
    survived=$((survived + 1))
    survivors+=("$number")
  fi
  printf '%3s %-34s %s\n    %s -> %s\n    %s\n' "$number" "$file" "$verdict" "$old" "$new" "$why"
done <<<"$records"

# Leave the scratch build as the unchanged tree, for a second run with MUTANTS_DIR.
make_build || true
real=$((tried - equivalent))
echo
echo "score: $caught of $real non-equivalent mutants caught; $survived survived${survivors[*]:+ (${survivors[*]})};" \
  "$equivalent equivalent ($equivalentCaught of them caught)"
[ "$survived" -eq 0 ]
