#!/usr/bin/env bash
# Builds the whole-file SDIF reader's fuzz target with clang and runs it for
# the given number of seconds (default 60), seeded with the sdiftracks
# fixtures and the test fixture files. Inputs that fail land in
# build/fuzz/scan_artifacts and end the run with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j6 --target sdif_scan_fuzz make_track_seeds >/dev/null

mkdir -p "$build/scan_seeds" "$build/scan_corpus" "$build/scan_artifacts"
"$build/make_track_seeds" "$build/scan_seeds"
find tests/fixtures -maxdepth 1 -name '*.sdif' -exec cp -t "$build/scan_seeds/" {} +

log="$build/scan_last_run.log"
status=0
"$build/sdif_scan_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -print_final_stats=1 \
  -dict=fuzz/sdif.dict -artifact_prefix="$build/scan_artifacts/" "$build/scan_corpus" "$build/scan_seeds" \
  >"$log" 2>&1 || status=$?
runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" || true)
echo "libFuzzer (SDIF scan): ${runs:-no summary} ($(ls "$build/scan_corpus" | wc -l) corpus files)"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "libFuzzer found a failing input: see $build/scan_artifacts" >&2
fi
exit "$status"
