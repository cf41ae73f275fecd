#!/usr/bin/env bash
# fuzz/libfuzzer.sh [seconds] [target...]
# Builds the in-process fuzz targets of fuzz/targets with clang and runs the
# ones named (all by default) for the given number of seconds each (default
# 60), under AddressSanitizer and UndefinedBehaviorSanitizer, FUZZ_JOBS (6) at
# once. Each target's corpus grows in build/fuzz/corpus/NAME from run to run;
# an input that fails lands in build/fuzz/artifacts/NAME and makes the run
# end with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh
seconds=${1:-60}
shift || true
build=build/fuzz

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(target_lines libfuzzer | awk '{ print $2 }')
fi
for name in "${names[@]}"; do
  [ -n "$(target_line libfuzzer "$name")" ] || { echo "no libFuzzer target $name in fuzz/targets" >&2; exit 2; }
done

build_libfuzzer
fill_seeds "$build/seeds"

run_target() {
  local name=$1 seeds dict options=()
  read -r _ _ seeds dict _ <<<"$(target_line libfuzzer "$name")"
  [ "$dict" = - ] || options+=(-dict="fuzz/$dict")
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/${name}_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${options[@]}" -artifact_prefix="$build/artifacts/$name/" \
    "$build/corpus/$name" "$build/seeds/$seeds" >"$build/$name.log" 2>&1
}

# At most FUZZ_JOBS targets at once; each one's status is kept in a file.
rm -f "$build"/*.status
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  (
    status=0
    run_target "$name" || status=$?
    echo "$status" >"$build/$name.status"
  ) &
done
wait

failed=0
for name in "${names[@]}"; do
  log="$build/$name.log"
  status=$(cat "$build/$name.status")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
  echo "libFuzzer $name: $runs executions in $seconds s, ${coverage:-no coverage figures}," \
    "$(find "$build/corpus/$name" -type f | wc -l) corpus files"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "libFuzzer $name found a failing input: see $build/artifacts/$name" >&2
    failed=1
  fi
done
exit "$failed"
