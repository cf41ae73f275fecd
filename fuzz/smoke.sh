#!/usr/bin/env bash
# A short, bounded fuzzing run for CI: installs what is missing, runs every
# libFuzzer target and every AFL++ target of fuzz/targets for
# FUZZ_SMOKE_SECONDS (30) each, FUZZ_JOBS (6) at once, then judges the inputs
# they kept with the sanitizer build: the converter's SDIF inputs with the
# sweep tests' corpus judge (exit status 0, or 1 with one of the converter's
# messages, and a complete output header), every AFL++ target's inputs with
# fuzz/judge.sh. Any failure ends it with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh
seconds=${FUZZ_SMOKE_SECONDS:-30}
start=$SECONDS

bash fuzz/ensure_tools.sh
bash fuzz/libfuzzer.sh "$seconds"
bash fuzz/afl.sh "$seconds" 1

# The sanitizer build of the corpus judge and of every program fuzzed.
programs=()
for program in $(target_lines afl | awk '{ print $5 }' | sort -u); do
  [ -n "$(program_in build/afl "$program")" ] && programs+=("$program")
done
[ -f build/sanitize/CMakeCache.txt ] || cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$FUZZ_JOBS" --target sweep_tests "${programs[@]}" >/dev/null

corpus="$(ls -d build/afl/out/trackweld/*/queue | paste -sd:):build/fuzz/corpus/sdif_reader"
echo "judging $(find ${corpus//:/ } -maxdepth 1 -type f | wc -l) kept SDIF inputs with the converter's corpus judge"
TRACKWELD_CORPUS="$corpus" build/sanitize/tests/sweep_tests --gtest_filter='Corpus.*' --gtest_brief=1
bash fuzz/judge.sh
echo "fuzzing smoke run passed in $((SECONDS - start)) s"
