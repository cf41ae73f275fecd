#!/usr/bin/env bash
# fuzz/afl.sh [seconds] [instances] [target...]
# Builds every program with AFL++ instrumentation (and AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes the afl targets of fuzz/targets that
# are named (all by default) for the given number of seconds (default 60),
# each with the given number of parallel instances (default 1), FUZZ_JOBS (6)
# instances at once. Each target's queue grows in build/afl/out/NAME from run
# to run; crashes and hangs end the run with a nonzero status. A target whose
# program this tree does not build, or does not take the target's options, is
# left out with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh
seconds=${1:-60}
instances=${2:-1}
shift 2 || shift $#
build=build/afl
timeout_ms=${FUZZ_TIMEOUT_MS:-1000}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(target_lines afl | awk '{ print $2 }')
fi
for name in "${names[@]}"; do
  [ -n "$(target_line afl "$name")" ] || { echo "no AFL++ target $name in fuzz/targets" >&2; exit 2; }
done

build_afl
build_libfuzzer   # for the seed maker
fill_seeds "$build/seeds"

# The targets this tree can run.
runnable=()
for name in "${names[@]}"; do
  read -r _ _ _ _ program arguments <<<"$(target_line afl "$name")"
  path=$(program_in "$build" "$program")
  if [ -z "$path" ]; then
    echo "AFL++ $name: left out, this tree builds no $program"
    continue
  fi
  # shellcheck disable=SC2086  # the arguments are words of fuzz/targets
  missing=$(missing_options "$path" $arguments | paste -sd ' ')
  if [ -n "$missing" ]; then
    echo "AFL++ $name: left out, $program does not take $missing"
    continue
  fi
  runnable+=("$name")
done

# A figure of fuzzer_stats summed over a target's instances; a queue taken up
# again carries its figures on.
stat() { { cat "$build/out/$1"/*/fuzzer_stats 2>/dev/null || true; } | awk -v key="$2" '$1 == key { sum += $3 } END { print sum + 0 }'; }
declare -A execs_before
for name in "${runnable[@]}"; do
  execs_before[$name]=$(stat "$name" execs_done)
done

# Files a program writes go to a directory of each instance's own.
mkdir -p "$build/out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1 AFL_IMPORT_FIRST=1

# One afl-fuzz process: target name, instance number (1 is the main one).
run_instance() {
  local name=$1 k=$2 seeds dict program arguments word role options=() command=()
  read -r _ _ seeds dict program arguments <<<"$(target_line afl "$name")"
  local own="$work/$name/$k"
  mkdir -p "$own"
  command=("$(program_in "$build" "$program")")
  for word in $arguments; do
    case $word in
      OUT/*) command+=("$own/${word#OUT/}") ;;
      *) command+=("$word") ;;
    esac
  done
  [ "$dict" = - ] || options+=(-x "fuzz/$dict")
  # A queue taken up again ignores -i: the main instance also syncs from the
  # seeds as from a foreign fuzzer (first thing, AFL_IMPORT_FIRST), so that
  # seeds added since reach the queue when they find something new.
  if [ "$k" -eq 1 ]; then role=(-M main -F "$build/seeds/$seeds"); else role=(-S "secondary$k"); fi
  afl-fuzz -i "$build/seeds/$seeds" -o "$build/out/$name" "${role[@]}" -V "$seconds" -m none -t "$timeout_ms" \
    "${options[@]}" -- "${command[@]}" >"$own.log" 2>&1
}

for name in "${runnable[@]}"; do
  for k in $(seq 1 "$instances"); do
    while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
    (
      status=0
      run_instance "$name" "$k" || status=$?
      echo "$status" >"$work/$name/$k.status"
    ) &
  done
done
wait

failed=0
for name in "${runnable[@]}"; do
  for k in $(seq 1 "$instances"); do
    if [ "$(cat "$work/$name/$k.status")" -ne 0 ]; then
      tail -n 30 "$work/$name/$k.log" >&2
      echo "AFL++ $name: instance $k failed" >&2
      failed=1
    fi
  done
  [ -d "$build/out/$name" ] || continue
  crashes=$(stat "$name" saved_crashes)
  hangs=$(stat "$name" saved_hangs)
  coverage=$(awk '$1 == "bitmap_cvg" { print $3 }' "$build/out/$name"/main/fuzzer_stats 2>/dev/null || true)
  echo "AFL++ $name: $(($(stat "$name" execs_done) - ${execs_before[$name]})) executions in $seconds s with $instances instance(s)," \
    "$(awk '$1 == "corpus_count" { print $3 }' "$build/out/$name"/main/fuzzer_stats) queue entries, map coverage ${coverage:-?}, $crashes crashes, $hangs hangs"
  if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ]; then
    echo "AFL++ $name found failing inputs: see $build/out/$name/*/crashes and $build/out/$name/*/hangs" >&2
    failed=1
  fi
done
exit "$failed"
