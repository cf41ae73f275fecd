#!/usr/bin/env bash
# A short, bounded fuzzing run for CI: installs what is missing, runs the
# libFuzzer target and AFL++ on the whole program for under a minute each,
# then judges every input they kept with the sanitizer build's sweep judge
# (exit status 0, or 1 with one of the converter's messages, and a complete
# output header). Any failure ends it with a nonzero status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash fuzz/ensure_tools.sh
bash fuzz/libfuzzer.sh "${FUZZ_SMOKE_SECONDS:-30}"
bash fuzz/afl.sh "${FUZZ_SMOKE_SECONDS:-30}"

judge=build/sanitize/tests/sweep_tests
if [ ! -x "$judge" ]; then
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize --target sweep_tests trackweld >/dev/null
fi
corpus="$(ls -d build/afl/out/*/queue | paste -sd:):build/fuzz/corpus"
echo "judging $(find ${corpus//:/ } -maxdepth 1 -type f | wc -l) kept inputs with the sanitizer build"
TRACKWELD_CORPUS="$corpus" "$judge" --gtest_filter='Corpus.*' --gtest_brief=1
