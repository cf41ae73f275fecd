#!/usr/bin/env bash
# Builds the in-process fuzz target with clang and runs it for the given
# number of seconds (default 60) on all seeds. The corpus grows in
# build/fuzz/corpus from run to run; inputs that fail land in
# build/fuzz/artifacts and end the run with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"
"$build/make_seeds" "$build/seeds"
find tests/fixtures -maxdepth 1 -type f -exec cp -t "$build/seeds/" {} +
cp examples/*.sdif examples/*.head "$build/seeds/"

log="$build/last_run.log"
status=0
"$build/sdif_reader_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
  -dict=fuzz/sdif.dict -artifact_prefix="$build/artifacts/" "$build/corpus" "$build/seeds" >"$log" 2>&1 || status=$?
runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" || true)
echo "libFuzzer: ${runs:-no summary} ($(ls "$build/corpus" | wc -l) corpus files)"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "libFuzzer found a failing input: see $build/artifacts" >&2
fi
exit "$status"
