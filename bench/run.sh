#!/usr/bin/env bash
# Builds the optimised converter and the benchmark, then runs it. Arguments
# go to run_bench (--repeat N, --converter PATH, --series-frames N, --quick).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target bench >/dev/null
exec build/default/bench/run_bench "$@"
