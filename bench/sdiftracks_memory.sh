#!/usr/bin/env bash
# Peak resident memory of sdiftracks against the input's length: RBEP files
# of 40 partials alive at a time over 30, 300 and 1200 s, resampled, and the
# result kept as it is (frames sorted). The resampler holds the partials
# alive at one time, so the peak must stay the same within noise (here 10%
# and 512 KB).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target sdiftracks make_rbep >/dev/null
binary=build/default/src/sdiftracks

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kb() {
  /usr/bin/time -f %M -o "$work/peak" "$binary" "$@" >/dev/null
  cat "$work/peak"
}

status=0
for mode in resample keep; do
  base=""
  for seconds in 30 300 1200; do
    build/default/bench/make_rbep "$seconds" 40 "$work/in.sdif"
    input="$work/in.sdif"
    if [ "$mode" = keep ]; then
      "$binary" "$work/in.sdif" "$work/grid.sdif" >/dev/null
      input="$work/grid.sdif"
    fi
    kb=$(peak_kb "$input" "$work/out.sdif")
    echo "$mode: input $(stat -c %s "$input") bytes ($seconds s), output $(stat -c %s "$work/out.sdif") bytes," \
      "peak resident $kb KB"
    base=${base:-$kb}
    if [ "$kb" -gt $((base + base / 10 + 512)) ]; then
      echo "peak memory grows with the input: $kb KB against $base KB" >&2
      status=1
    fi
  done
done
exit "$status"
