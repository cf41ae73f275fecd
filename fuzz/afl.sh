#!/usr/bin/env bash
# Builds trackweld with AFL++ instrumentation (and AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes the whole program, the SDIF input
# as @@, for the given number of seconds (default 60) with the given number
# of parallel instances (default 1). The queue grows in build/afl/out from
# run to run; crashes and hangs end the run with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
build=build/afl
timeout_ms=${FUZZ_TIMEOUT_MS:-1000}

export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1
CXX=afl-clang-fast++ cmake -S . -B "$build" -DTRACKWELD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
unset AFL_USE_ASAN AFL_USE_UBSAN AFL_QUIET

# Seeds: the fixtures, the example and the small files the seed maker writes.
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz --target make_seeds >/dev/null
rm -rf "$build/seeds"
mkdir -p "$build/seeds"
build/fuzz/make_seeds "$build/seeds"
rm -f "$build/seeds"/*.head
find tests/fixtures -maxdepth 1 -type f -exec cp -t "$build/seeds/" {} +
cp examples/*.sdif "$build/seeds/"

# The converter writes an MQ file on every run: each instance gets its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1
run_instance() {
  local role=$1 name=$2
  afl-fuzz -i "$build/seeds" -o "$build/out" "$role" "$name" -V "$seconds" -m none -t "$timeout_ms" \
    -x fuzz/sdif.dict -- "$build/src/trackweld" @@ examples/tone.head "$work/$name.mq" >"$work/$name.log" 2>&1
}
pids=()
run_instance -M main &
pids+=($!)
for k in $(seq 2 "$jobs"); do
  run_instance -S "secondary$k" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=$?
done
if [ "$status" -ne 0 ]; then
  cat "$work"/*.log >&2
  exit "$status"
fi

stat() { awk -v key="$1" '$1 == key { sum += $3 } END { print sum + 0 }' "$build"/out/*/fuzzer_stats; }
crashes=$(stat saved_crashes)
hangs=$(stat saved_hangs)
echo "AFL++: $(stat execs_done) executions in ${seconds} s with $jobs instance(s)," \
  "$(stat corpus_count) queue entries, $crashes crashes, $hangs hangs"
if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ]; then
  echo "AFL++ found failing inputs: see $build/out/*/crashes and $build/out/*/hangs" >&2
  exit 1
fi
